#pragma once
// The question asked when the main window is closed. With nothing unsaved it
// is the plain "terminate?" question, asked only while a camera is connected;
// with a calibration or calibration settings not yet saved it is always
// asked, says so, and offers to save them as default first.
#include <QString>

namespace valmo {

struct CloseQuestion {
    bool ask = false;        // false: close without a question
    QString text;
    bool offerSave = false;  // a third answer: save as default, then close
};

CloseQuestion CloseQuestionFor(bool cameraConnected, bool unsaved);

}  // namespace valmo
