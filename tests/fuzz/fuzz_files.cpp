// Fuzz target: opening a file a teacher picked, the way the window opens it.
//
// The first input byte picks the reader, the rest is the file:
//   bit 0 clear: an experiment file, read into a line graph and a bar graph that
//                then draw it (title, curves, markers and their texts);
//   bit 0 set:   a comma-separated table imported as computed columns, then drawn.
// A refused file must leave the experiment empty; an accepted one must draw.

#include "expdata.h"
#include "fuzzsupport.h"
#include "graphexport.h"
#include "plot.h"
#include "readwrite.h"

#include <QImage>
#include <QPainter>

namespace {

void draw(Plot& p)
{
    QImage canvas(320, 240, QImage::Format_RGB32);
    QPainter painter(&canvas);
    p.resize(canvas.size());
    p.replot();
    p.render(&painter);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString file = FuzzSupport::startWithScratchFile(true, "input");
    if (size < 1 || size > 65536)
        return 0;
    const bool csv = data[0] & 1;
    FuzzSupport::writeInput(file, data + 1, size - 1);

    ExpData exp(nullptr);
    Plot graph(&exp, GRAPH_LINE, false, 0);
    Plot bar(&exp, GRAPH_BAR, false, 0);
    QString error;
    const bool ok = csv ? ReadWrite::importCSV(file, &exp, &error)
                        : !GraphExport::read(file, &exp, &graph, &bar, &error).isEmpty();
    if (!ok) {
        // A refusal always says why, and takes nothing in.
        if (error.isEmpty() || exp.getXSize() != 0)
            std::abort();
        return 0;
    }
    // What the window does with an opened experiment.
    const int column = exp.getSelectedSensor();
    exp.makeUniformScalesAfterOpen();
    for (int c : {column, 0}) {
        exp.setSelectedSensor(c);
        exp.makeUniformScales();
        graph.updateSens(c);
        bar.updateSens(c);
    }
    exp.setXRange();
    graph.setData();
    graph.Update();
    bar.updateBarData(false);
    draw(graph);
    draw(bar);
    return 0;
}
