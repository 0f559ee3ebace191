#pragma once
// The result a dialog of this library ends with when its set-up failed or it was abandoned
// (beside QDialog::Accepted for OK and QDialog::Rejected for Cancel).
inline constexpr int ModalAbort = 3;
