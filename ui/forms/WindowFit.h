#pragma once
// Windows built from forms take their size from their content, and never
// more than the screen they open on has room for, whatever the scale factor
// and font.
#include <QSize>

class QWidget;

// Gives a window the size its content asks for, at least wanted (an empty
// size: the content's size hint alone), within the room the screen has. Its
// minimum size becomes that of its layout, again within the screen.
void FitToScreen(QWidget* window, QSize wanted = QSize());
