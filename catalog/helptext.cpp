// The help file of the program directory: one HTML page of topics.
#include "catalog/installer.h"

// The installer writes this page as the help file only when no file of that name exists, so an
// installed page is never replaced by a newer text.
QByteArray HelpFileText() {
    // A raw string literal, so the HTML's quotes need no escaping; the text must never contain a
    // closing parenthesis directly followed by a double quote, which would end the literal. Each
    // of the nine entries of the contents list links to an h2 whose id matches its href, so a new
    // topic needs both a list item and a heading with the same id. The commands named here are
    // plain text and are not checked against anything.
    return QByteArrayLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quorvella Help Topics</title>
</head>
<body>
<h1>Quorvella Help Topics</h1>
<ul>
<li><a href="#albums">Albums and images</a></li>
<li><a href="#adding">Adding images</a></li>
<li><a href="#selecting">Selecting images</a></li>
<li><a href="#sets">Image sets</a></li>
<li><a href="#lookups">Lookups</a></li>
<li><a href="#media">Volume and media labels</a></li>
<li><a href="#files">Moving and copying files, packing tables</a></li>
<li><a href="#printing">Printing</a></li>
<li><a href="#configure">Configuration</a></li>
</ul>

<h2 id="albums">Albums and images</h2>
<p>Quorvella keeps images in named albums. Every image has a record of information: its
caption, the dates it was taken and entered, comments, categories, a copyright notice, and the
image's type, size, dimensions, colour depth and compression. A thumbnail of every image is kept
with its record, so albums can be browsed without the disks that hold the images.</p>
<p>An image is either <em>embedded</em>, its file stored in the album's own picture table, or
kept <em>by reference</em>: the record then holds the file's path and the volume label of the disk,
CD or network drive that holds it.</p>
<p>The <strong>IMAGE POOL</strong> is an album that always exists; images move from the image
pool into albums and back. The <strong>DEMO ALBUM</strong> holds a few sample pictures from the
IMAGES folder of the program directory.</p>
<p>Choose <em>File, Albums and Images</em> to open the browser. The browser shows the albums,
the thumbnails of the current album and the information of the current image.</p>

<h2 id="adding">Adding images</h2>
<p>Images are added from files, from a scanner or digital camera, or from the clipboard, through
the browser's commands. Files can be embedded or kept by reference; a reference can carry a
substitute bitmap that is shown when the file's own format cannot be read.</p>

<h2 id="selecting">Selecting images</h2>
<p>Choose <em>File, Select Images, Selection Criteria</em> to state which images to find: albums
and image positions, categories, a word or phrase of the caption, date ranges, image types,
copyright notices and ranges of width, height, colour depth, planes, colours and size. Choose
<em>Do Search</em> to run the selection; the images found open in the sub-set window. Search
criteria can be saved under a name and opened again.</p>

<h2 id="sets">Image sets</h2>
<p>Tag images in the browser or the sub-set window and save them as a named image set. Choose
<em>File, Select Images, Image Sets</em> to open a saved set.</p>

<h2 id="lookups">Lookups</h2>
<p>The category and copyright-notice lists are edited under <em>Edit, Lookups</em>. A changed or
deleted entry is changed or deleted in the images and saved criteria that use it.</p>

<h2 id="media">Volume and media labels</h2>
<p>Every disk that holds referenced images is registered by its volume label and by a media label,
the name written on the disk or its case. When an image is needed from a disk that is not in the
drive, Quorvella asks for the disk by both labels. Choose <em>Edit, Volume/Media Labels</em> to
edit the register.</p>

<h2 id="files">Moving and copying files, packing tables</h2>
<p>Referenced files can be moved or copied to another disk from the browser, and album picture
tables can be moved between disks. <em>Utilities, Pack Tables</em> compacts the catalogue's
tables after many deletions.</p>

<h2 id="printing">Printing</h2>
<p>Reports print thumbnail sheets, detail sheets, one image or up to four images per page and CD
case inserts, with a preview, fonts and margins of their own.</p>

<h2 id="configure">Configuration</h2>
<p><em>Utilities, Configure, Measurement Units</em> chooses centimetres or inches for the reports.
<em>Utilities, Configure, Media Label</em> chooses whether Quorvella asks for a media label on every
drive or not on fixed drives.</p>
</body>
</html>
)");
}
