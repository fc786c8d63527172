// Full redraws of the quarry map: a pan or zoom repaints everything, so one redraw must stay well under
// a frame budget (50 ms) at 100 000 blasts.
#include "map/QuarryMapView.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>
#include <random>
#include <string>

namespace {

std::vector<kalvera::MapBlast> Quarry(int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> east(1000, 6000), north(2000, 5000), share(0, 1);
    std::vector<kalvera::MapBlast> blasts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        kalvera::MapBlast& b = blasts[static_cast<size_t>(i)];
        b.name = "B" + std::to_string(i);
        b.east = east(rng);
        b.north = north(rng);
        b.elevation = 100.0 + 10.0 * (i % 6);
        b.quantity = 500 + 20000 * share(rng);
        for (float& v : b.values)
            v = share(rng) < 0.03 ? kalvera::kMissing : static_cast<float>(30 + 25 * share(rng));
    }
    return blasts;
}

void BM_QuarryMapFullRedraw(benchmark::State& state) {
    kalvera::QuarryMapView view;
    view.resize(1280, 860);
    view.SetBlasts(Quarry(static_cast<int>(state.range(0))));
    std::vector<std::string> picked;
    for (size_t i = 0; i < view.Blasts().size(); i += 50)
        picked.push_back(view.Blasts()[i].name);
    view.SetSelectedNames(picked);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.Render(painter, image.rect(), QStringLiteral("Quarry Map - CaO"));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_QuarryMapFullRedraw)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The map after a whole-quarry optimization: a third of the blasts carry what it takes beside them.
void BM_QuarryMapRedrawWithTaken(benchmark::State& state) {
    kalvera::QuarryMapView view;
    view.resize(1280, 860);
    view.SetBlasts(Quarry(static_cast<int>(state.range(0))));
    std::map<std::string, double> taken;
    for (size_t i = 0; i < view.Blasts().size(); i += 3)
        taken[view.Blasts()[i].name] = 1000.0 + static_cast<double>(i);
    view.SetTaken(std::move(taken));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.Render(painter, image.rect(), QString());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_QuarryMapRedrawWithTaken)->Arg(3000)->Unit(benchmark::kMillisecond);

} // namespace
