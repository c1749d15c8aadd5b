#pragma once
// The toolbar's glyphs, drawn in code (16 x 16).
#include <QIcon>

// name: "open", "save", "print", "delete", "copy", "paste", "zoomout", "zoomin", "acquire",
// "unselect", "select", "moveselection", "crop". An unknown name gives an empty icon.
QIcon ToolbarGlyph(const char* name);
