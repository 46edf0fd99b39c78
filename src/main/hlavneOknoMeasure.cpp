// Main window: the measurement modes (averaging, dark, the transmittance and
// absorbance views) and the demo camera's scene.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "capture/sim/SimulatedCamera.h"
#include "measure/measure.h"
#include "shared/messages.h"

#include <QActionGroup>

#include <algorithm>

#include <cmath>

using namespace valmo;

namespace {

// Connects the averaging, dark, ratio view and demo scene menus to the measurement state and to
// the simulated camera. SetUpMeasureMenus makes the connections and ends with SyncMeasureMenus,
// which sets the check marks from the state. Averaging runs the same way round: the state is
// changed first and the menu is then read back from it. The dark switches and the demo scene go
// the other way, from the check marks into the state. DemoStartScene stands in for the scene while
// no demo camera is found.
struct AverageItem {
    // A pointer to member, so the table can be constant and exist before any window; the action is
    // reached through ui.get()->*item.
    QAction* Ui::Thlokno::*item;
    int frames;
};
// Both the connections and the check marks are made from this table. A count that ValidAverage
// does not let through would never show as checked.
constexpr AverageItem AverageItems[] = {
    {&Ui::Thlokno::average1mn, 1},   {&Ui::Thlokno::average2mn, 2},   {&Ui::Thlokno::average4mn, 4},
    {&Ui::Thlokno::average8mn, 8},   {&Ui::Thlokno::average16mn, 16}, {&Ui::Thlokno::average32mn, 32},
    {&Ui::Thlokno::average64mn, 64},
};

// The demo camera, when the program offers it.
std::shared_ptr<SimulatedCamera> DemoCamera()
{
    // Searched anew on each call, so a camera registered later is found too. Callers must expect
    // null.
    for (const std::string& path : SimulatedCamera::RegisteredPaths()) {
        auto camera = SimulatedCamera::Find(path);
        if (camera && camera->Name() == DemoCameraName)
            return camera;
    }
    return nullptr;
}

}  // namespace

void Thlokno::SetUpMeasureMenus()
{
    auto* averages = new QActionGroup(this);
    averages->setExclusive(true);
    for (const AverageItem& a : AverageItems) {
        QAction* item = ui.get()->*a.item;
        averages->addAction(item);
        const int frames = a.frames;
        connect(item, &QAction::triggered, this, [this, frames] { AverageChosen(frames); });
    }
    connect(ui->transmittancemn, &QAction::triggered, this, [this] { ratioViewClick(ui->transmittancemn); });
    connect(ui->absorbancemn, &QAction::triggered, this, [this] { ratioViewClick(ui->absorbancemn); });
    connect(ui->storedarkmn, &QAction::triggered, this, &Thlokno::storedarkmnClick);
    connect(ui->subtractdarkmn, &QAction::triggered, this, &Thlokno::subtractdarkmnClick);
    connect(ui->savedarkmn, &QAction::triggered, this, &Thlokno::savedarkmnClick);

    auto* sources = new QActionGroup(this);
    sources->setExclusive(true);
    for (QAction* item : {ui->demolampmn, ui->demotungstenmn, ui->demoledmn}) {
        sources->addAction(item);
        connect(item, &QAction::triggered, this, &Thlokno::DemoSceneChanged);
    }
    // Cuvette and slit stay out of the exclusive group, so either can be combined with any of the
    // three sources.
    connect(ui->democuvettemn, &QAction::triggered, this, &Thlokno::DemoSceneChanged);
    connect(ui->demoslitmn, &QAction::triggered, this, &Thlokno::DemoSceneChanged);
    // setChecked emits no triggered signal, so setting the marks here does not run the handlers
    // connected above.
    SyncMeasureMenus();
}

void Thlokno::SyncMeasureMenus()
{
    const MeasureState& m = Measure();
    for (const AverageItem& a : AverageItems)
        (ui.get()->*a.item)->setChecked(a.frames == ValidAverage(m.average));
    ui->averagemn->setTitle(QStringLiteral("Average N frames: %1").arg(ValidAverage(m.average)));
    ui->subtractdarkmn->setChecked(m.subtractDark);
    ui->savedarkmn->setChecked(m.saveDark);

    ui->demoscenemn->menuAction()->setVisible(DemoCameraEnabled);
    // Without a demo camera the marks show DemoStartScene, which DemoSceneChanged keeps up to
    // date.
    const DemoScene scene = DemoCamera() ? DemoCamera()->Scene() : DemoStartScene;
    ui->demolampmn->setChecked(scene.source == DemoSource::Lamp);
    ui->demotungstenmn->setChecked(scene.source == DemoSource::Tungsten);
    ui->demoledmn->setChecked(scene.source == DemoSource::WhiteLed);
    ui->democuvettemn->setChecked(scene.cuvette);
    ui->demoslitmn->setChecked(scene.slitCovered);
}

void Thlokno::ratioViewClick(QAction* item)
{
    // One view at a time: relative, transmittance, absorbance.
    if (item->isChecked()) {
        // Unchecking the others emits no triggered signal, so this handler is not entered again.
        // Clicking the active view off skips this block and leaves none of the three checked.
        for (QAction* other : {ui->relativemn, ui->transmittancemn, ui->absorbancemn})
            if (other != item)
                other->setChecked(false);
        ui->DoubleMN->setChecked(false);
        // The view is switched on even without a reference; the message only tells the user what
        // is still needed.
        if (Measure().reference.empty())
            SetStatusText(QStringLiteral(" No reference stored: use a \"wave to Reference\" command "));
    }
    ui->DoubleMN->setEnabled(!RatioViewShown() && !IsChecked(ui->relativemn));
    // Has to follow the changes to the check marks, since SyncSeriesValue reads them to choose
    // between T, A and intensity.
    SyncSeriesValue();
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_ARRANGE, 0);
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_REDRAW, 1);
}

void Thlokno::storedarkmnClick()
{
    if (StoreDark())
        SetStatusText(QStringLiteral(" Dark stored "));
    else
        SetStatusText(QStringLiteral(" No spectrum to store as dark "));
}

void Thlokno::subtractdarkmnClick()
{
    // The switch stays on without a dark, so the user may set it before storing one.
    Measure().subtractDark = ui->subtractdarkmn->isChecked();
    if (Measure().subtractDark && Measure().dark.empty())
        SetStatusText(QStringLiteral(" No dark stored yet "));
}

void Thlokno::savedarkmnClick()
{
    Measure().saveDark = ui->savedarkmn->isChecked();
}

void Thlokno::AverageChosen(int frames)
{
    // The state must be set before the menu is synchronised, because the marks and the title are
    // read back from it.
    SetAverage(frames);
    SyncMeasureMenus();
}

void Thlokno::DemoSceneChanged()
{
    // Starts from the scene in use, so that whatever is not set from the menu below keeps its
    // value.
    auto camera = DemoCamera();
    DemoScene scene = camera ? camera->Scene() : DemoStartScene;
    if (IsChecked(ui->demotungstenmn))
        scene.source = DemoSource::Tungsten;
    else if (IsChecked(ui->demoledmn))
        scene.source = DemoSource::WhiteLed;
    else
        scene.source = DemoSource::Lamp;
    scene.cuvette = IsChecked(ui->democuvettemn);
    scene.slitCovered = IsChecked(ui->demoslitmn);
    // Stored with or without a camera: SyncMeasureMenus falls back to it when there is none.
    DemoStartScene = scene;
    if (camera)
        camera->SetScene(scene);
}
