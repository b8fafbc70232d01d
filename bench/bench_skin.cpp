// Skin engine timings: loading a whole skin, and building a window shape from a large mask
// in one call against one union per run (the naive way).
#include "platform/Prompts.h"
#include "skin/SkinImage.h"
#include "skin/SkinWindow.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {
// Median of `rounds` runs, in milliseconds.
double Measure(int rounds, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// 1000 x 600 with 20 runs per row, shifted every row so that no two rows merge: 12,000 runs.
QImage StripedMask()
{
    QImage mask(1000, 600, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < mask.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int run = 0; run < 20; ++run)
            for (int x = run * 50 + (y % 7); x < run * 50 + 30 + (y % 7); ++x)
                row[x] = qRgb(20, 20, 20);
    }
    return mask;
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString skinFile =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("skin/skin1.ini");

    const QImage mask = StripedMask();
    std::optional<QRegion> region;
    const double oneCall =
        Measure(31, [&] { region = RegionFromMask(mask, qRgb(255, 255, 255), qRgb(16, 16, 16)); });
    std::printf("region of a 1000x600 mask, %d rectangles, built at once: %.2f ms\n",
                region ? region->rectCount() : 0, oneCall);

    const double unions = Measure(5, [&] {
        QRegion slow;
        for (const QRect& r : *region)
            slow += r;
    });
    std::printf("the same region, one union per rectangle, in scan order:%.2f ms\n", unions);

    QtPrompts prompts;
    SkinWindow window(prompts);
    window.SetSkinFile(skinFile);
    const double load = Measure(21, [&] { window.LoadSkin(); });
    std::printf("load %s (%zu buttons, %zu labels, %zu sliders): %.2f ms\n", qPrintable(skinFile),
                window.Buttons().size(), window.Labels().size(), window.Sliders().size(), load);
    return 0;
}
