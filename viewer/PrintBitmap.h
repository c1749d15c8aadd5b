#pragma once
// Printing a picture as the viewer does: one page, the picture at the top-left corner of the
// printable area, three device pixels per picture pixel in each direction.
class QPainter;
class QPrinter;
class TPixelGraphic;

// Draws the bitmap on the canvas with its top-left corner at (x, y), stretched to three times its
// width and height without smoothing.
void PrintBitmap(QPainter& Canvas, TPixelGraphic& Bitmap, int x, int y);
// One print job with the bitmap at (0, 0). A printer that cannot start a job raises "No printer
// is available."; an error while drawing aborts the job, so no half page comes out.
void PrintPicture(QPrinter& Printer, TPixelGraphic& Bitmap);
