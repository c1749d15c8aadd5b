#pragma once
// The toolbar's glyphs and the program's icon, drawn in code (16 x 16).
#include <QColor>
#include <QIcon>
#include <QImage>

// name: "open", "save", "print", "delete", "copy", "paste", "zoomout", "zoomin", "acquire",
// "unselect", "select", "moveselection", "crop", and "viewer", the
// program's own icon. An unknown name gives an empty icon.
QIcon ToolbarGlyph(const char* name);
// The glyph on a background colour of its own (a toolbar button takes the colour of its
// bottom-left pixel as transparent); null for an unknown name.
QImage ToolbarGlyphImage(const char* name, QColor background);
