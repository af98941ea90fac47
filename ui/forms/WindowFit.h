#pragma once
// Windows built from forms take their size from their content, and never
// more than the screen they open on has room for, whatever the scale factor
// and font.
#include <QSize>

class QWidget;

// The largest client size a window can have on its screen: the screen's
// available size less the room the title bar and the frame need.
QSize AvailableClientSize(const QWidget* window);

// Gives a window the size its content asks for, at least wanted (an empty
// size: the content's size hint alone), within AvailableClientSize. Its
// minimum size becomes that of its layout, again within the screen.
void FitToScreen(QWidget* window, QSize wanted = QSize());
