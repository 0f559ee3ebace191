#pragma once
// The page of the up-to-four report: consecutive images of an album gathered into groups by
// their orientation, the layout ("A" to "H") that each group takes, and the place of each
// member: a landscape cell, or a portrait cell that is the landscape cell turned on its side.
#include <QList>
#include <QPointF>
#include <QRectF>

struct FourGroup {
    int count = 0;   // members taken from the start of the list
    char layout = 0; // 'A' .. 'H'
};

// The group that starts a list of portrait flags (the album's printable images from the
// group's start on, at least one).
FourGroup GroupOrientations(const QList<bool>& portrait);
// The layout of a group of these orientations.
char LayoutLetter(const QList<bool>& portrait);

struct FourCells {
    double T = 0, B = 0, L = 0, R = 0; // margins
    double AW = 0, AH = 0;             // the area inside them
    double A = 0;                      // album line
    double C = 0;                      // caption line
    double SL = 0, SP = 0;             // landscape cell width and height

    // pageW, pageH: the page of the orientation used; font sizes in points.
    static FourCells make(double pageW, double pageH, double T, double B, double L, double R,
                          double albumPoints, double captionPoints);
    // The centre of member i (1 .. 4) of a layout; portrait is the member's orientation.
    QPointF centre(char layout, int i, bool portrait) const;
    // The image rectangle of member i: r = height / width of the image; the image and its
    // caption allowance together are centred on the member's centre.
    QRectF place(char layout, int i, bool portrait, double r) const;
};
