#pragma once
// One connection attempt of one logger slot, off the GUI thread: opening a serial
// port may block for seconds. The result is not returned by the thread; the slot
// link reports it with its queued openDone(int).

#include <QThread>

class MainWindow;
class QuadrixProtocol;

class ConnectThread : public QThread
{
public:
    ConnectThread(MainWindow* window, QuadrixProtocol* link);

protected:
    void run() override;

private:
    MainWindow* window;
    QuadrixProtocol* link;
};
