#pragma once
// The toolbar's glyphs and the program's icon, drawn in code (16 x 16).
#include <QIcon>

// name: "open", "save", "print", "delete", "copy", "paste", "zoomout", "zoomin", "acquire",
// "unselect", "select", "moveselection", "crop", and "viewer", the
// program's own icon. An unknown name gives an empty icon.
QIcon ToolbarGlyph(const char* name);
