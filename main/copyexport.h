// Copying and exporting images: an image to a file (as it is stored, or converted through the
// imaging kit), an image to the clipboard, and every image of an album into a directory with a
// text file that lists them. Run by the operation routine of the browser and of the sub-set
// window after its common start; the texts follow the window's variant.
#pragma once

#include "main/imageops_records.h"

#include <QString>

void CopyImageToFile(TOperationWindow& window, const TAlbumRecord& album,
                     const TImageRecord& image);
void CopyImageToClipboard(TOperationWindow& window, const TAlbumRecord& album,
                          const TImageRecord& image);
void ExportAlbumImages(TOperationWindow& window, const TAlbumRecord& album);

// The chosen file name without an extension of one to three characters after its last dot
// ("PHOTO.JPG" gives "PHOTO"; "PHOTO.JPEG" and "PHOTO." stay whole). Only the last component
// of a path is looked at.
QString RemoveFileExtension(const QString& fileName);

// The export name of an image: "IMG" (fewer than 10000 images in the album) or "I", the
// counter padded with zeros to 8 characters, a dot and the image type.
QString ExportImageName(int counter, int albumImageCount, const QString& imageType);

// ExportDir + "IMAGE" + n + ".TXT" for the smallest n from 1 whose file does not exist.
QString ExportTextFileName(const QString& exportDir);

// Images larger than this are loaded into the kit only after the user agrees.
inline constexpr qint64 LargeImageSize = 10 * 1048576;
