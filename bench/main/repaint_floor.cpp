// The toolkit's share of a frame, for comparison with the program's own.
//
// A bare Qt Widgets program that does per frame only what any program showing
// a live spectrum must: a worker thread hands each frame to the GUI thread
// with a blocking queued call, and the GUI thread repaints the main window's
// three changing areas at their sizes and places (a band of the graph, the
// waterfall, the strip preview) from bitmaps that stay as they are. With
// --live it also copies each frame into a bitmap of the frame's size and
// repaints a window showing it; the copy is a plain memcpy of 32-bit pixels,
// the cheapest there can be. Nothing is computed.
//
// It counts frames and prints the same performance log as the program
// (VALMO_PERF_LOG), so scripts/perf.py --floor runs it the way it runs the
// program, and the GUI thread's figure is the floor under the program's.
//
// Usage: VALMO_PERF_LOG=5 repaint_floor [--live] [--size 1280x720] [--fps 30]
#include "shared/imageview.h"
#include "shared/perflog.h"

#include <QApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    bool live = false;
    int width = 1280;
    int height = 720;
    int fps = 30;
};

bool Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--live")
            o.live = true;
        else if (a == "--size" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height <= 0)
                return false;
        } else if (a == "--fps" && i + 1 < argc) {
            o.fps = std::atoi(argv[++i]);
            if (o.fps <= 0 || o.fps > 1000)
                return false;
        } else
            return false;
    }
    return true;
}

ImageView* AddView(QWidget* parent, int x, int y, int width, int height)
{
    auto* view = new ImageView(parent);
    view->setGeometry(x, y, width, height);
    view->setBitmapSize(width, height);
    view->fill(Qt::darkGray);
    return view;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: repaint_floor [--live] [--size WxH] [--fps N]\n");
        return 2;
    }

    // The main window's size and its changing areas, as the program lays
    // them out: the graph (of which a band around the curve changes), the
    // waterfall and the strip preview.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Repaint floor"));
    window.resize(760, 680);
    ImageView* graph = AddView(&window, 12, 25, 680, 290);
    ImageView* waterfall = AddView(&window, 52, 350, 648, 40);
    ImageView* strip = AddView(&window, 52, 420, 648, 50);
    window.show();

    QWidget liveWindow;
    ImageView* live = nullptr;
    std::vector<unsigned char> frame;
    if (o.live) {
        liveWindow.setWindowTitle(QStringLiteral("Repaint floor live"));
        liveWindow.resize(o.width, o.height);
        live = AddView(&liveWindow, 0, 0, o.width, o.height);
        frame.assign(static_cast<std::size_t>(live->bitmap().sizeInBytes()), 40);
        liveWindow.show();
    }

    QObject receiver;
    const auto handOver = [&] {
        valmo::CountFrame();
        if (live) {
            std::memcpy(live->bitmap().bits(), frame.data(), frame.size());
            live->changed();
        }
        graph->changed(QRect(0, 150, 680, 120));
        waterfall->changed();
        strip->changed();
    };

    QThread camera;
    camera.start();
    auto* clock = new QTimer;
    clock->setTimerType(Qt::PreciseTimer);
    clock->setInterval(1000 / o.fps);
    clock->moveToThread(&camera);
    QObject::connect(clock, &QTimer::timeout, clock,
                     [&] { QMetaObject::invokeMethod(&receiver, handOver, Qt::BlockingQueuedConnection); });
    QObject::connect(&camera, &QThread::finished, clock, &QObject::deleteLater);
    QMetaObject::invokeMethod(clock, [clock] { clock->start(); });

    valmo::InstallPerfLogFromEnvironment();
    const int rc = app.exec();
    // The camera thread may be waiting on a hand-over: serve it while the
    // thread stops.
    QMetaObject::invokeMethod(clock, [clock] { clock->stop(); });
    camera.quit();
    while (!camera.wait(10))
        QCoreApplication::processEvents();
    return rc;
}
