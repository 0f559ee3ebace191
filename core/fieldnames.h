/*
 * Gives each catalogue field name one shared QString constant, so code that reads and writes
 * records by name uses the same spelling as the table layouts. Each constant is an inline
 * variable, so every file that includes this header shares a single object.
 */
#pragma once
// The names of the catalogue's fields, as the table layouts (catalogtables.cpp) give
// them, for the code that reads and writes records by field name. Written by a script
// from the layouts; a field named in one place only keeps its literal there.
#include <QString>

// The literal itself is the lookup key, spaces and capitals included; a changed spelling names a
// different field.
inline const QString ActualFileNameField = QStringLiteral("Actual File Name");
// CataloguePlaces compares this field's value with ImagePoolAlbumName to exempt the image pool
// from the media check.
inline const QString AlbumField = QStringLiteral("Album");
inline const QString AlbumIdField = QStringLiteral("Album ID");
inline const QString CaptionField = QStringLiteral("Caption");
inline const QString CategoryField = QStringLiteral("Category");
inline const QString CommentsField = QStringLiteral("Comments");
inline const QString CopyrightRestrictedField = QStringLiteral("Copyright Restricted");
inline const QString DateEnteredField = QStringLiteral("Date Entered");
inline const QString DriveField = QStringLiteral("Drive");
// Mixed case within one name ("Bits per pixel") is kept as the layouts give it.
inline const QString ImageBitsPerPixelField = QStringLiteral("Image Bits per pixel");
inline const QString ImageColoursField = QStringLiteral("Image Colours");
inline const QString ImageCompressionField = QStringLiteral("Image Compression");
inline const QString ImageHeightField = QStringLiteral("Image Height");
inline const QString ImageNumberField = QStringLiteral("Image Number");
inline const QString ImagePagesField = QStringLiteral("Image Pages");
inline const QString ImagePlanesField = QStringLiteral("Image Planes");
inline const QString ImageReferenceField = QStringLiteral("Image Reference");
inline const QString ImageSizeField = QStringLiteral("Image Size");
inline const QString ImageTypeField = QStringLiteral("Image Type");
inline const QString ImageWidthField = QStringLiteral("Image Width");
// Read as an album's drive path; CataloguePlaces skips any record whose location is not a full
// drive path.
inline const QString LocationField = QStringLiteral("Location");
inline const QString MediaDescriptionField = QStringLiteral("Media Description");
inline const QString NoImageField = QStringLiteral("No Image");
inline const QString PictureField = QStringLiteral("Picture");
inline const QString PictureNumberField = QStringLiteral("Picture Number");
inline const QString PictureTypeField = QStringLiteral("Picture Type");
// "Position" and "Positions" below are two distinct fields that differ only by the final letter.
inline const QString PositionField = QStringLiteral("Position");
inline const QString PositionsField = QStringLiteral("Positions");
// A separate field from "Volume Label" further down; the two are not interchangeable.
inline const QString ReferenceVolumeLabelField = QStringLiteral("Reference Volume Label");
inline const QString SubstituteImageField = QStringLiteral("Substitute Image");
inline const QString TableCreatedField = QStringLiteral("Table Created");
// Joined with the location and ".DB" to give the path of the album's picture table.
inline const QString TableNameField = QStringLiteral("Table Name");
inline const QString ThumbnailField = QStringLiteral("Thumbnail");
// An empty value here means CataloguePlaces records no medium for the album.
inline const QString VolumeLabelField = QStringLiteral("Volume Label");
