#pragma once
// The Qt implementation of the prompts seam: message boxes, input boxes, file and folder
// dialogs. Linking it makes it the process-wide default (app/prompts.h).

#include "platform/prompts.h"

class QWidget;

namespace tv {

// The Qt dialogs as prompts.
Prompts &qtPrompts();

// The window the Qt dialogs belong to (centred over it, modal to it); nullptr: no owner.
// The main window sets itself here when it loads. Not owned; cleared when that window goes.
void setPromptsParent(QWidget *parent);
QWidget *promptsParent();

}  // namespace tv
