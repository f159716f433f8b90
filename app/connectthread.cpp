/*
 * Runs the link's open() on a thread of its own.
 */
#include "connectthread.h"

#include "quadrixprotocol.h"

ConnectThread::ConnectThread(MainWindow* window, QuadrixProtocol* link)
    : window(window)
    , link(link)
{
}

void ConnectThread::run()
{
    link->open();
}
