/*
 * Decides whether closing needs a question and builds its text: unsaved changes force it and add
 * the save offer, otherwise the camera's connection alone decides.
 */
#include "closequestion.h"

namespace valmo {

CloseQuestion CloseQuestionFor(bool cameraConnected, bool unsaved)
{
    CloseQuestion q;
    q.text = QStringLiteral("Do you want to terminate application?");
    if (!unsaved) {
        q.ask = cameraConnected;
        return q;
    }
    q.ask = true;
    q.offerSave = true;
    q.text += QStringLiteral("\n\nThe calibration and its settings have changed since they were last saved. "
                             "Save stores them as default before the application ends.");
    return q;
}

}  // namespace valmo
