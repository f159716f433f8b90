#pragma once
// A logger's state fed the way the program feeds it: bytes arrive on a port, the
// frame splitter cuts them into frames and hands each to its handler, wired as the
// slot link wires them. Header only: it needs the link library, which the test
// programs that include it link and the support library does not.

#include "linkframes.h"
#include "portlistener.h"
#include "quadrixdata.h"

#include <QObject>

struct WiredListener
{
    FeedDevice dev;
    QuadrixData data;
    PortListener listener;

    explicit WiredListener(int index = 0) : data(false, index), listener(&dev, &data, index, nullptr)
    {
        QObject::connect(&dev, &QIODevice::readyRead, &listener, &PortListener::receive);
        connectListenerToData(&listener, &data);
    }

    // Bytes as one read of the port.
    void feed(const QByteArray& bytes) { dev.feed(bytes); }

    // The handshake: the sensor list, then the first status.
    void identify(const QByteArray& sensorIDs, const QByteArray& status)
    {
        feed(sensorIDs);
        feed(status);
    }
};
