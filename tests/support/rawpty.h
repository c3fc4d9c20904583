#pragma once

// A pseudo terminal the test makes itself: the program opens path(), the test
// holds the far end, reads what the program writes, and can close it, which
// is what the driver reports when a USB serial adapter is pulled out.

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

class RawPty
{
public:
    RawPty()
    {
        int near = -1;
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&far, &near, name, &raw, nullptr) != 0)
            return;
        // The program opens the path itself; the far end never blocks the test.
        ::close(near);
        fcntl(far, F_SETFL, fcntl(far, F_GETFL) | O_NONBLOCK);
        nearPath = QString::fromLocal8Bit(name);
    }
    ~RawPty() { closeFar(); }
    RawPty(const RawPty &) = delete;
    RawPty &operator=(const RawPty &) = delete;

    bool isValid() const { return far >= 0; }
    QString path() const { return nearPath; }

    // Everything the program has written so far and the test not read yet.
    QByteArray readAll()
    {
        QByteArray bytes;
        char buf[512];
        ssize_t n = 0;
        while (far >= 0 && (n = ::read(far, buf, sizeof buf)) > 0)
            bytes.append(buf, int(n));
        return bytes;
    }
    bool write(const QByteArray &bytes)
    {
        return far >= 0 && ::write(far, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }
    void closeFar()
    {
        if (far >= 0)
            ::close(far);
        far = -1;
    }

private:
    int far = -1;
    QString nearPath;
};
