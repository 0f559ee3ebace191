#pragma once
// The maintenance library's image-set calls as the browser and the sub-set window make them.
// Tests put their own functions in the library's place.
#include <QString>

#include <functional>

// Offers the images of a table (its rows' "Album ID" and "Picture Number") for saving as an
// image set; the table is named by its full drive path.
using SaveImageSetCaller = std::function<void(const QString& sourceTable)>;
// The image set the user picks; false after Cancel.
using PickImageSetCaller = std::function<bool(int& setNumber)>;

// Each puts a function in the library's place (an empty one goes back to the library) and
// returns the one it replaces.
SaveImageSetCaller setSaveImageSetCaller(SaveImageSetCaller caller);
PickImageSetCaller setPickImageSetCaller(PickImageSetCaller caller);

void CallShowSaveImgSet(const QString& sourceTable);
bool CallGetImgSetNum(int& setNumber);
