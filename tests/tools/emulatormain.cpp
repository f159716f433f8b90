// quadrix-emulator: plays a logger on the master side of a pseudo-terminal.
// First stdout line: the device path to open. Then one line per event (RX, EV, OK, ERR ...).
// Control commands arrive as lines on stdin; EOF on stdin or SIGTERM ends the program.
// See README.md in this folder for the options and commands.

#include "quadrixemulator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries a signal into the main loop: the handler writes a byte to the second end, and poll
// watches the first.
int wakePipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 'x';
    // write may be called in a signal handler, unlike stdio or anything that allocates. The pipe
    // is non-blocking, so a full one cannot hang the handler; a byte already waiting is enough to
    // end the loop.
    ssize_t r = write(wakePipe[1], &c, 1);
    (void)r;
}

// Milliseconds since the first call. The steady clock does not jump when the system time is set,
// and every due time in Transport is on this scale.
double nowMs()
{
    using namespace std::chrono;
    static const steady_clock::time_point t0 = steady_clock::now();
    return duration<double, std::milli>(steady_clock::now() - t0).count();
}

void emit(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

struct Link {
    int master = -1;
    // The raw settings made in open also last as long as this descriptor does.
    int slave = -1;     // kept open so the pty lives on while the host closes and reopens it
    std::string slaveName;
    std::string linkPath;

    bool open(std::string* error)
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
            return false;
        }
        slaveName = ptsname(master);
        slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        if (slave < 0) {
            *error = "cannot open " + slaveName + ": " + std::strerror(errno);
            return false;
        }
        // A fresh pty echoes and rewrites CR/LF: the wire must carry every byte unchanged.
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~CRTSCTS;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(slave, TCSANOW, &tio);
        // With a full pty buffer, a blocking write would stop the whole loop. Non-blocking, it
        // fails with EAGAIN and flush asks for POLLOUT instead.
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        if (!linkPath.empty()) {
            struct stat st{};
            // lstat looks at the link itself, so a stale link to a vanished pty is found and
            // replaced, while any other kind of file is left alone.
            if (lstat(linkPath.c_str(), &st) == 0) {
                if (!S_ISLNK(st.st_mode)) {
                    *error = linkPath + " exists and is not a symbolic link";
                    return false;
                }
                unlink(linkPath.c_str());
            }
            if (symlink(slaveName.c_str(), linkPath.c_str()) != 0) {
                *error = "cannot create " + linkPath + ": " + std::strerror(errno);
                return false;
            }
        }
        return true;
    }

    std::string path() const { return linkPath.empty() ? slaveName : linkPath; }

    void close()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
        // A master of -1 marks the link as down; queue, flush and the main loop all test for it.
        master = slave = -1;
    }
};

// Stands between the emulator and the pty. Frames enter through queue, wait in `later` if delayed,
// then in `tx`, and leave through flush at the speed of a serial line.
struct Transport {
    Link link;
    bool paced = true;
    double baud = 115200;
    std::string tx;             // bytes waiting for the wire
    double credit = 0;          // bytes the wire may take now
    double creditAt = 0;
    double stallUntil = 0;
    bool burst = false;         // release a stalled backlog at once
    struct Later { double at; Bytes frame; };
    std::vector<Later> later;
    bool quit = false;

    // Delayed frames that are due go out before anything queued after them.
    void promote(double now)
    {
        // Frames due in the same pass are appended in the order they were queued, even if a later
        // one was due first.
        for (auto it = later.begin(); it != later.end();) {
            if (it->at <= now) {
                tx.append(it->frame.begin(), it->frame.end());
                it = later.erase(it);
            } else {
                ++it;
            }
        }
    }

    void queue(const Bytes& f, double delayMs)
    {
        if (link.master < 0)
            return;     // the link is down: the logger talks to nobody
        promote(nowMs());
        if (delayMs > 0)
            later.push_back({nowMs() + delayMs, f});
        else
            tx.append(f.begin(), f.end());
    }

    // Writes what the pacing allows. Returns ms until more may be written (-1: nothing waits).
    double flush(bool* wantPollOut)
    {
        *wantPollOut = false;
        const double now = nowMs();
        promote(now);
        double wait = -1;
        for (const Later& l : later)
            wait = wait < 0 ? l.at - now : std::min(wait, l.at - now);
        if (link.master < 0) {
            tx.clear();
            return wait;
        }
        // Nothing is written during a stall, but promote has already run, so delayed frames keep
        // joining the backlog.
        if (now < stallUntil)
            return wait < 0 ? stallUntil - now : std::min(wait, stallUntil - now);
        // A value above zero doubles as the sign that a stall was in force, so its end is reported
        // once.
        if (stallUntil > 0) {
            stallUntil = 0;
            burst = true;
            emit("EV stall-end backlog=" + std::to_string(tx.size()));
        }
        // 10 bits per byte on the wire (start, 8 data, stop).
        const double perMs = baud / 10000.0;
        // At 115200 baud this is 11.52 bytes per ms: 2 ms add 23.04 bytes, and 10 idle ms would
        // add 115.2 but stop at 32. Without the cap, a quiet line would save up credit and send
        // its next frames in one burst.
        credit = std::min(credit + (now - creditAt) * perMs, 32.0);
        creditAt = now;
        while (!tx.empty()) {
            size_t n = tx.size();
            if (paced && !burst)
                n = std::min(n, size_t(credit));
            n = std::min<size_t>(n, 4096);
            // Less than one whole byte is allowed. With a credit of 0.4 at 115200 baud, the
            // missing 0.6 takes about 0.05 ms.
            if (n == 0) {
                const double w = (1.0 - credit) / perMs;
                return wait < 0 ? w : std::min(wait, w);
            }
            const ssize_t r = write(link.master, tx.data(), n);
            if (r < 0) {
                if (errno == EAGAIN || errno == EINTR) {
                    *wantPollOut = true;
                    // `burst` stays set on this path, so the rest of a stalled backlog still goes
                    // out unpaced once the pty has room.
                    return wait;
                }
                tx.clear();     // nobody on the other side
                break;
            }
            // A write may take only part; the remainder stays at the front for the next round.
            tx.erase(0, size_t(r));
            credit -= double(r);
        }
        burst = false;
        return wait;
    }

    // Returns whether the word is one of the transport's own. A known command with a bad argument
    // still returns true and puts the reason in `error`.
    bool command(const std::string& line, std::string* error)
    {
        std::istringstream in(line);
        std::string c, a;
        in >> c >> a;
        if (c == "quit") {
            quit = true;
            return true;
        }
        if (c == "drop") {
            // Frames the logger finished before the drop still reach the host (a hook
            // such as `on sample 60 drop` then cuts the run exactly after sample 59).
            promote(nowMs());
            if (link.master >= 0 && !tx.empty()) {
                const ssize_t r = write(link.master, tx.data(), tx.size());
                (void)r;
            }
            link.close();
            tx.clear();
            // Otherwise a delayed frame from before the drop could turn up after a reopen.
            later.clear();
            emit("EV dropped");
            return true;
        }
        if (c == "reopen") {
            link.close();
            if (!link.open(error))
                return true;
            // The new pty may have another name, so the path is announced again. With --link it
            // stays the same, because open points the link at the new device.
            emit("PTY " + link.path());
            return true;
        }
        if (c == "stall") {
            const double ms = std::atof(a.c_str());
            // atof gives 0 for text that is no number, so this refuses such input as well. A
            // second stall replaces the end of the first.
            if (ms <= 0) {
                *error = "expected milliseconds";
                return true;
            }
            stallUntil = nowMs() + ms;
            return true;
        }
        if (c == "pace") {
            if (a != "on" && a != "off")
                *error = "expected on or off";
            else
                paced = a == "on";
            return true;
        }
        if (c == "baud") {
            const double b = std::atof(a.c_str());
            if (b < 300)
                *error = "expected a baud rate";
            else
                baud = b;
            return true;
        }
        return false;
    }
};

void usage()
{
    std::fprintf(stderr,
                 "usage: quadrix-emulator [--link PATH] [--unpaced] [--baud N] [--no-stdin]\n"
                 "                        [--exec 'COMMAND'] ... [--COMMAND ARG] ...\n"
                 "Plays a logger on a pseudo-terminal; see tests/tools/README.md.\n");
}

} // namespace

int main(int argc, char** argv)
{
    // Standard output is usually a pipe here, which would be fully buffered; line buffering lets
    // the reader see each event at once. It has to be set before the first output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // If the reader of standard output goes away, writes fail instead of ending the process before
    // it removes its link.
    std::signal(SIGPIPE, SIG_IGN);
    if (pipe(wakePipe) != 0)
        return 1;
    fcntl(wakePipe[0], F_SETFL, O_NONBLOCK);
    fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction sa{};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);

    Transport transport;
    QuadrixEmulator emu;
    bool useStdin = true;
    // Commands are collected first and run, in the order given, once the link is open.
    std::vector<std::string> startup;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the current one and advances `i` past it; if there is none, the
        // program ends with code 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        // The named options are tested before the general form, which turns "--rate 3" into the
        // command "rate 3".
        if (a == "--link") transport.link.linkPath = next();
        else if (a == "--unpaced") transport.paced = false;
        else if (a == "--baud") transport.baud = std::atof(next().c_str());
        else if (a == "--no-stdin") useStdin = false;
        else if (a == "--exec") startup.push_back(next());
        else if (a == "--force") startup.push_back("force on");
        else if (a == "--bootloader") startup.push_back("bootloader on");
        else if (a == "--help" || a == "-h") { usage(); return 0; }
        else if (a.size() > 2 && a.compare(0, 2, "--") == 0) startup.push_back(a.substr(2) + " " + next());
        else { usage(); return 2; }
    }

    std::string error;
    if (!transport.link.open(&error)) {
        std::fprintf(stderr, "quadrix-emulator: %s\n", error.c_str());
        return 1;
    }
    // Printed before the startup commands run, since each of those prints an OK or ERR line of its
    // own.
    emit(transport.link.path());

    // The hooks are set before any command runs, because a startup command may already log, send
    // or reach the transport.
    emu.nowMs = nowMs;
    emu.logLine = emit;
    emu.sendFrame = [&](const Bytes& f, double delay) { transport.queue(f, delay); };
    emu.transport = [&](const std::string& line, std::string* err) { return transport.command(line, err); };
    auto run = [&](const std::string& line) {
        const std::string err = emu.command(line);
        emit(err.empty() ? "OK " + line : "ERR " + err + ": " + line);
    };
    // A failing startup command only prints its ERR line; the emulator carries on.
    for (const std::string& s : startup)
        run(s);

    std::string stdinLine;
    bool stdinOpen = useStdin;
    while (!transport.quit) {
        // tick comes before flush, so frames it sends can leave in the same pass. A negative wait
        // means nothing is due; otherwise the shorter of the two waits counts.
        double wait = emu.tick();
        bool wantOut = false;
        const double w2 = transport.flush(&wantOut);
        if (w2 >= 0)
            wait = wait < 0 ? w2 : std::min(wait, w2);

        pollfd fds[3];
        int nfds = 0;
        fds[nfds++] = {wakePipe[0], POLLIN, 0};
        // The second and third entries depend on what is open, so their places are remembered,
        // with -1 for absent.
        const int stdinIndex = stdinOpen ? nfds : -1;
        if (stdinOpen)
            fds[nfds++] = {STDIN_FILENO, POLLIN, 0};
        const int masterIndex = transport.link.master >= 0 ? nfds : -1;
        // POLLOUT is asked for only after a write found the pty full; otherwise poll would return
        // at once on every pass.
        if (masterIndex >= 0)
            fds[nfds++] = {transport.link.master, short(POLLIN | (wantOut ? POLLOUT : 0)), 0};
        // Rounding up turns a wait of 0.05 ms into 1 ms; cut down to 0 it would make the loop
        // spin. With nothing due it wakes once a second.
        int timeout = wait < 0 ? 1000 : int(std::ceil(std::max(0.0, wait)));
        // After EINTR every revents is still 0 from its initialisation, so this pass does nothing
        // more and the next one sees the byte in the wake pipe.
        if (poll(fds, nfds, timeout) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN)
            break;      // SIGTERM, SIGINT or SIGHUP
        if (masterIndex >= 0 && (fds[masterIndex].revents & POLLIN)) {
            uint8_t buf[4096];
            const ssize_t n = read(transport.link.master, buf, sizeof buf);
            if (n > 0)
                emu.receive(buf, size_t(n));
        }
        // A closed pipe may report only POLLHUP. The read then returns 0, which ends the loop.
        if (stdinIndex >= 0 && (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) {
                break;  // the test let go of us
            }
            // A read can end in the middle of a line: from "rate 3", a newline and "ma", the first
            // command runs and "ma" waits for the rest.
            stdinLine.append(buf, size_t(n));
            size_t nl;
            while ((nl = stdinLine.find('\n')) != std::string::npos) {
                std::string line = stdinLine.substr(0, nl);
                stdinLine.erase(0, nl + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.find_first_not_of(" \t") != std::string::npos)
                    run(line);
                // Lines that arrived after a quit in the same read are not run.
                if (transport.quit)
                    break;
            }
        }
    }
    // Signals, end of input and quit all come through here, so the symbolic link does not outlive
    // the pty it names.
    transport.link.close();
    if (!transport.link.linkPath.empty())
        unlink(transport.link.linkPath.c_str());
    emit("EV exit");
    return 0;
}
