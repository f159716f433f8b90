/*
 * Answers the LoggerSource calls from public fields that the caller fills in directly, and records
 * the last active sensor set and the number of times one was set, so that a test can check both.
 */
#pragma once
// A logger slot as the experiment data sees it: sensors, buffered samples and
// intervals set by the test or benchmark.

#include "loggersource.h"
#include "sensor.h"

#include <QVector>

class FakeLogger : public LoggerSource
{
public:
    QVector<Sensor*> list;
    int bufferSamples = 0;
    QVector<QVector<double>> columns;
    double interval = 1;
    double objectWidth = 0.05;
    QVector<Sensor*> activeSet;
    int activeCalls = 0;

    QVector<Sensor*> getSensors() const override { return list; }
    Sensor* sensorAt(int p) const override { return p >= 0 && p < list.size() ? list[p] : nullptr; }
    int getIndexByID(int id) const override
    {
        // With duplicate IDs the first position wins. The entries are dereferenced, so the list
        // must hold no null pointers; sensorAt() turns the -1 for an unknown ID into nullptr.
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->ID == id)
                return i;
        return -1;
    }
    void setActiveSensors(const QVector<Sensor*>& l) override
    {
        activeSet = l;
        ++activeCalls;
    }
    int getBufferNSamp() const override { return bufferSamples; }
    QVector<QVector<double>> getSamplesVector() override { return columns; }
    double downloadInterval() const override { return interval; }
    double photoObjectWidth() const override { return objectWidth; }
};
