// The physics of the web simulations, read back from the pages in the web engine:
// each page is run fast through its own step functions, and what it shows (readouts,
// molecule positions) is checked against the laws and figures it claims, with the
// structure measures computed here.

#include "simwebview.h"
#include "webtestpage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEngineView>

#include <cmath>

namespace {

struct Point
{
    double x = 0;
    double y = 0;
};

// One simulation page in a web view, as the program shows it.
struct SimPage
{
    QWebEngineView view;
    WebTestPage* page = new WebTestPage(&view);

    explicit SimPage(int index)
    {
        view.setPage(page);
        view.resize(1100, 650);
        view.show();
        page->load(QUrl::fromLocalFile(
            QDir::current().absoluteFilePath("html/Sim/" + simWebView::pageName(index) + ".html")));
    }

    // What a script expression gives, carried as JSON.
    QJsonValue json(const QString& expression)
    {
        const QString text = page->eval("JSON.stringify(" + expression + ")").toString();
        return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
    }
    QString text(const QString& id)
    {
        return page->eval(QString("document.getElementById('%1').textContent").arg(id)).toString();
    }
    // The number a readout starts with ("62 kPa" gives 62).
    double number(const QString& id) { return text(id).section(' ', 0, 0).toDouble(); }
    // A slider moved by the user to `value`.
    void slide(const QString& id, double value)
    {
        page->eval(QString("{ const s = document.getElementById('%1'); s.value = %2; "
                           "s.dispatchEvent(new Event('input')); }")
                       .arg(id)
                       .arg(value));
    }
    QVector<Point> points(const QString& expression)
    {
        QVector<Point> list;
        for (const QJsonValue p : json(expression).toArray())
            list.append({p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble()});
        return list;
    }
};

double mean(const QVector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.isEmpty() ? NAN : s / v.size();
}

// Structure of a set of molecules (positions in molecule sizes): how far each is from
// its nearest neighbour, and how well the bonds between neighbours line up.
struct Structure
{
    double nearestSpread = 0;  // spread of nearest-neighbour distances over their mean
    double bondOrder = 0;      // |mean of exp(6i·angle)| over neighbour pairs: 1 for a lattice
    double neighbours = 0;     // neighbours per molecule
};

Structure structureOf(const QVector<Point>& p, double neighbourDistance)
{
    Structure s;
    QVector<double> nearest;
    double re = 0, im = 0;
    int pairs = 0;
    for (int i = 0; i < p.size(); ++i) {
        double best = INFINITY;
        for (int j = 0; j < p.size(); ++j) {
            if (j == i)
                continue;
            const double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y, r = std::hypot(dx, dy);
            best = std::min(best, r);
            if (j > i && r < neighbourDistance) {
                re += std::cos(6 * std::atan2(dy, dx));
                im += std::sin(6 * std::atan2(dy, dx));
                ++pairs;
            }
        }
        if (best < neighbourDistance)
            nearest.append(best);
    }
    const double m = mean(nearest);
    double var = 0;
    for (double d : nearest)
        var += (d - m) * (d - m);
    s.nearestSpread = nearest.isEmpty() ? 0 : std::sqrt(var / nearest.size()) / m;
    s.bondOrder = pairs ? std::hypot(re, im) / pairs : 0;
    s.neighbours = p.isEmpty() ? 0 : 2.0 * pairs / p.size();
    return s;
}

// Of the pairs closer than `near` in `before`, the share still closer than `still` in
// `after`: about 1 in a solid, less in a liquid, whose molecules change places.
double keptNeighbours(const QVector<Point>& before, const QVector<Point>& after, double near, double still)
{
    int pairs = 0, kept = 0;
    for (int i = 0; i < before.size(); ++i) {
        for (int j = i + 1; j < before.size(); ++j) {
            if (std::hypot(before[j].x - before[i].x, before[j].y - before[i].y) >= near)
                continue;
            ++pairs;
            if (std::hypot(after[j].x - after[i].x, after[j].y - after[i].y) < still)
                ++kept;
        }
    }
    return pairs ? double(kept) / pairs : 0;
}

// The shortest way across the repeating edges of a box of this size.
double across(double d, double size)
{
    return d - size * std::round(d / size);
}

} // namespace

class TestWebSimPhysics : public QObject
{
    Q_OBJECT

private slots:
    void boylesLawHoldsForTheAbsolutePressure();
    void balancedPistonGivesEqualDensities_data();
    void balancedPistonGivesEqualDensities();
    void liquidPageStartsAsALiquid();
    void liquidPageNamesTheStateItShows_data();
    void liquidPageNamesTheStateItShows();
    void waterHoldsTheBondsOfALiquid();
};

// Boyle's law is about the absolute pressure: P·V is the same at 1.5 L and 4 L, and
// the pressure shown says that it is absolute (gauge pressure times volume is not
// constant).
void TestWebSimPhysics::boylesLawHoldsForTheAbsolutePressure()
{
    SimPage sim(0);
    QVERIFY(sim.page->waitLoaded());
    const QString label = sim.page->eval("document.getElementById('pOut').previousElementSibling.textContent")
                              .toString();
    QVERIFY2(label.contains("absolute") && !label.contains("gauge"), qPrintable(label));

    QVector<double> products;
    for (double litres : {1.5, 4.0}) {
        sim.slide("volume", litres * 10);
        // 4 s of the gas: the readings the pressure is the mean of.
        sim.page->eval("for (let i = 0; i < 200; i++) step(STEP); showReadouts();");
        QCOMPARE(sim.number("vOut"), litres);
        const double p = sim.number("pOut");
        products << p * litres;
        // The page's own line for the law says the same.
        QVERIFY2(std::abs(p / sim.number("lawOut") - 1) < 0.05,
                 qPrintable(QString("%1 L: %2 kPa measured, law %3").arg(litres).arg(p).arg(sim.text("lawOut"))));
    }
    QVERIFY2(std::abs(products[0] / products[1] - 1) < 0.05,
             qPrintable(QString("P·V %1 at 1.5 L, %2 at 4 L").arg(products[0]).arg(products[1])));
    QVERIFY2(sim.page->errors.isEmpty(), qPrintable(sim.page->errors.join('\n')));
}

void TestWebSimPhysics::balancedPistonGivesEqualDensities_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("few on the left") << 40 << 100;
    QTest::newRow("many on the left") << 120 << 30;
}

// Two gases at one temperature balance at equal pressure, so at equal molecules per
// litre: the released piston settles (on average) where the 6 L are shared as the
// molecules are.
void TestWebSimPhysics::balancedPistonGivesEqualDensities()
{
    QFETCH(int, left);
    QFETCH(int, right);
    SimPage sim(1);
    QVERIFY(sim.page->waitLoaded());
    sim.slide("nLeft", left);
    sim.slide("nRight", right);
    sim.page->eval("document.getElementById('release').click(); for (let i = 0; i < 6000; i++) step(STEP);");
    // 300 s more, with the volumes the table shows every second.
    const QJsonArray shown = sim.json("Array.from({length: 300}, () => {"
                                      "  for (let i = 0; i < 100; i++) step(STEP);"
                                      "  showReadouts();"
                                      "  return [+document.getElementById('vL').textContent,"
                                      "          +document.getElementById('vR').textContent];"
                                      "})")
                                 .toArray();
    QCOMPARE(shown.size(), 300);
    QVector<double> vl, vr;
    for (const QJsonValue v : shown) {
        vl << v.toArray().at(0).toDouble();
        vr << v.toArray().at(1).toDouble();
    }
    const double expectLeft = 6.0 * left / (left + right);
    QVERIFY2(std::abs(mean(vl) - expectLeft) < 0.15,
             qPrintable(QString("left %1 L on average, %2 L expected").arg(mean(vl)).arg(expectLeft)));
    QVERIFY2(std::abs(mean(vr) - (6 - expectLeft)) < 0.15,
             qPrintable(QString("right %1 L on average, %2 L expected").arg(mean(vr)).arg(6 - expectLeft)));
    QVERIFY2(sim.page->errors.isEmpty(), qPrintable(sim.page->errors.join('\n')));
}

// The page reads "liquid" from the start, and what it shows is one: no lattice (the
// neighbours' distances spread, their bonds point every way) and molecules that change
// neighbours.
void TestWebSimPhysics::liquidPageStartsAsALiquid()
{
    SimPage sim(2);
    QVERIFY(sim.page->waitLoaded());
    const QString atoms = "atoms.map(a => [a.x, a.y])";
    // The first picture shown, before the page's own clock moves it on.
    const QJsonArray first = sim.json("[" + atoms + ", document.getElementById('sOut').textContent]").toArray();
    QVector<Point> start;
    for (const QJsonValue p : first.at(0).toArray())
        start.append({p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble()});
    QCOMPARE(start.size(), 120);
    const Structure s = structureOf(start, 1.5);
    QVERIFY2(s.bondOrder < 0.5, qPrintable(QString("bond order %1 (a lattice gives 1)").arg(s.bondOrder)));
    QVERIFY2(s.nearestSpread > 0.03, qPrintable(QString("nearest distances spread %1").arg(s.nearestSpread)));
    QVERIFY2(s.neighbours > 3, qPrintable(QString("%1 neighbours per molecule").arg(s.neighbours)));
    QCOMPARE(first.at(1).toString(), QString("liquid"));

    // Four seconds on (100 frames): still liquid, and many neighbours have changed.
    const QVector<Point> before = sim.points(atoms);
    sim.page->eval("for (let i = 0; i < 100; i++) frame(); showReadouts();");
    const QVector<Point> after = sim.points(atoms);
    QCOMPARE(sim.text("sOut"), QString("liquid"));
    const double kept = keptNeighbours(before, after, 1.5, 1.7);
    QVERIFY2(kept < 0.9, qPrintable(QString("%1 of the neighbours kept").arg(kept)));
    QVERIFY2(structureOf(after, 1.5).bondOrder < 0.5, "the liquid froze");
    QVERIFY2(sim.page->errors.isEmpty(), qPrintable(sim.page->errors.join('\n')));
}

void TestWebSimPhysics::liquidPageNamesTheStateItShows_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("state");
    QTest::newRow("cooled to 18 K: a solid keeps its neighbours") << 15 << "solid";
    QTest::newRow("heated to 180 K: a gas spreads thin") << 150 << "gas";
}

// The state named is the state shown, judged here from the molecules' places: a solid
// keeps its neighbours, a gas has few near it.
void TestWebSimPhysics::liquidPageNamesTheStateItShows()
{
    QFETCH(int, slider);
    QFETCH(QString, state);
    SimPage sim(2);
    QVERIFY(sim.page->waitLoaded());
    sim.slide("temperature", slider);
    sim.page->eval("for (let i = 0; i < 400; i++) frame();");
    const QString atoms = "atoms.map(a => [a.x, a.y])";
    const QVector<Point> before = sim.points(atoms);
    sim.page->eval("for (let i = 0; i < 100; i++) frame(); showReadouts();");
    const QVector<Point> after = sim.points(atoms);
    const double kept = keptNeighbours(before, after, 1.5, 1.7);
    const Structure s = structureOf(after, 1.5);
    if (state == "solid")
        QVERIFY2(kept > 0.97, qPrintable(QString("only %1 of the neighbours kept").arg(kept)));
    else
        QVERIFY2(s.neighbours < 1.5, qPrintable(QString("%1 neighbours per molecule").arg(s.neighbours)));
    QCOMPARE(sim.text("sOut"), state);
    QVERIFY2(sim.page->errors.isEmpty(), qPrintable(sim.page->errors.join('\n')));
}

// Liquid water: about three and a half hydrogen bonds per molecule (four in ice, next
// to none in the vapour), fewer when warmer, bonds that break and form all the time,
// and molecules as close as in a liquid: about four oxygens within 3.4 Å of each (the
// first shell of neighbours, 2.8 Å away in water). The bonds are counted here from the
// atoms' places by the page's own rule (H···O below 2.4 Å, O-H pointing at the oxygen
// within 40°), and must match the readout.
void TestWebSimPhysics::waterHoldsTheBondsOfALiquid()
{
    SimPage sim(4);
    QVERIFY(sim.page->waitLoaded());
    const double width = sim.json("BOX_W").toDouble(), height = sim.json("BOX_H").toDouble();
    QVERIFY(width > 0 && height > 0);

    QMap<int, double> perMolecule;
    for (int kelvin : {300, 250, 420}) {
        sim.slide("temperature", kelvin);
        sim.page->eval("for (let i = 0; i < 50; i++) frame();");
        // The mean of what the readout shows over 4 s.
        QVector<double> shown;
        for (int k = 0; k < 10; ++k) {
            sim.page->eval("for (let i = 0; i < 10; i++) frame(); showReadouts();");
            shown << sim.number("pOut");
        }
        perMolecule[kelvin] = mean(shown);

        // One frame counted here, read at once with its readouts.
        const QJsonArray frame = sim.json("(() => { showReadouts(); return ["
                                          "  document.getElementById('pOut').textContent,"
                                          "  +document.getElementById('fOut').textContent,"
                                          "  molecules.map(m => [m.x, m.y, m.h[0][0], m.h[0][1], m.h[1][0], m.h[1][1]])];"
                                          "})()")
                                     .toArray();
        const QJsonArray mol = frame.at(2).toArray();
        int bonds = 0, shell = 0;
        for (int i = 0; i < mol.size(); ++i) {
            const QJsonArray a = mol.at(i).toArray();
            for (int j = 0; j < mol.size(); ++j) {
                if (j == i)
                    continue;
                const QJsonArray b = mol.at(j).toArray();
                if (std::hypot(across(b.at(0).toDouble() - a.at(0).toDouble(), width),
                               across(b.at(1).toDouble() - a.at(1).toDouble(), height))
                    < 3.4)
                    ++shell;
                for (int k = 0; k < 2; ++k) {
                    const double hx = a.at(2 + 2 * k).toDouble(), hy = a.at(3 + 2 * k).toDouble();
                    const double dx = across(b.at(0).toDouble() - hx, width);
                    const double dy = across(b.at(1).toDouble() - hy, height);
                    const double r = std::hypot(dx, dy);
                    const double ux = hx - a.at(0).toDouble(), uy = hy - a.at(1).toDouble();
                    if (r < 2.4 && (ux * dx + uy * dy) / (std::hypot(ux, uy) * r) > std::cos(40 * M_PI / 180))
                        ++bonds;
                }
            }
        }
        QCOMPARE(frame.at(0).toString(), QString::number(2.0 * bonds / mol.size(), 'f', 2));
        if (kelvin == 300)
            QVERIFY2(perMolecule[300] > 3.1 && perMolecule[300] < 3.8,
                     qPrintable(QString("%1 bonds per molecule at 300 K").arg(perMolecule[300])));
        const double neighbours = double(shell) / mol.size();
        QVERIFY2(neighbours > 3.5 && neighbours < 5.5,
                 qPrintable(QString("%1 K: %2 oxygens within 3.4 Å of each").arg(kelvin).arg(neighbours)));
        QVERIFY2(frame.at(1).toDouble() > 0, "no bond formed in the last second");
    }
    QVERIFY2(perMolecule[250] > perMolecule[420],
             qPrintable(QString("bonds per molecule %1 at 250 K, %2 at 420 K").arg(perMolecule[250]).arg(perMolecule[420])));
    QVERIFY2(sim.page->errors.isEmpty(), qPrintable(sim.page->errors.join('\n')));
}

ZS_WEB_TEST_MAIN(TestWebSimPhysics)

#include "tst_websimphysics.moc"
