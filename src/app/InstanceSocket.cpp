/*
 * Finds the per-user folder and the socket of the running copy, and sends it a panic request,
 * using only POSIX and C++ run-time calls. perUserFolderFromEnvironment's folder feeds
 * instanceSocketPath, whose file name carries the user id and a hash of that folder; requestPanic
 * connects there, checks the peer's user, writes the request line and reads one answer line;
 * panicFailure turns the reply into the line the front program prints.
 */
#include "InstanceSocket.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace kavrel {

namespace {

std::string env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// "/a//b/./c/../d" -> "/a/b/d", as the folder is compared, not resolved.
std::string cleanAbsolute(const std::string &path)
{
    // A relative path is put under the working directory, for example "a/../b" with cwd "/home/u"
    // becomes "/home/u/a/../b", which the loop below cleans to "/home/u/b".
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        std::vector<char> cwd(4096);
        if (::getcwd(cwd.data(), cwd.size()))
            full = std::string(cwd.data()) + "/" + full;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // Runs to i == size, so a trailing "/" yields one empty part, which is skipped like "." and
    // repeated slashes; ".." above the root is dropped.
    while (i <= full.size()) {
        const size_t j = full.find('/', i);
        const std::string part = full.substr(i, j == std::string::npos ? std::string::npos : j - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    std::string out;
    for (const std::string &p : parts)
        out += "/" + p;
    // Only an empty list ends as "/", so the result is never empty.
    return out.empty() ? "/" : out;
}

// FNV-1a: the name only has to tell folders apart, not keep a secret.
std::string hashText(const std::string &text)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

bool sendAll(int fd, const char *data)
{
    size_t left = std::strlen(data);
    while (left) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return rather than a SIGPIPE
        // that would end the process; a zero-byte send is also treated as failure.
        const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string perUserFolderFromEnvironment()
{
    // KAVREL_HOME is taken as given, even relative, while a relative XDG_DATA_HOME is ignored in
    // favour of $HOME/.local/share.
    std::string folder = env("KAVREL_HOME");
    if (folder.empty()) {
        std::string data = env("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/')
            data = env("HOME") + "/.local/share";
        folder = data + "/Kavrel R72";
    }
    folder = cleanAbsolute(folder);
    // cleanAbsolute never returns an empty string, so back() is valid; only the root "/" already
    // ends in a slash.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string instanceSocketPath(const std::string &perUserFolder)
{
    // Gives names such as "kavrel-r72-1000-" followed by 16 hex digits, so two users, or one user
    // with two folders, get different sockets.
    const std::string name = "kavrel-r72-" + std::to_string(::getuid()) + "-" + hashText(perUserFolder);
    // sun_path also needs room for the terminating NUL; a runtime or temporary folder whose joined
    // path would not fit is passed over.
    constexpr size_t room = sizeof(sockaddr_un::sun_path) - 1;
    const std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && runtime[0] == '/' && runtime.size() + 1 + name.size() <= room)
        return cleanAbsolute(runtime) + "/" + name;
    std::string temp = env("TMPDIR");
    if (temp.empty() || temp[0] != '/' || temp.size() + 1 + name.size() > room)
        temp = "/tmp";
    return cleanAbsolute(temp) + "/" + name;
}

bool peerIsOurUser(int fd)
{
    ucred cred{};
    socklen_t size = sizeof cred;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::getuid();
}

PanicReply requestPanic(const std::string &socketPath, int answerTimeoutMs)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that cannot fit in the address is reported as no copy running.
    if (socketPath.size() >= sizeof addr.sun_path)
        return PanicReply::NotRunning;
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return PanicReply::NotRunning;
    // Closes the socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        return PanicReply::NotRunning;
    // A socket made by another user at our name must not swallow the alarm.
    if (!peerIsOurUser(fd))
        return PanicReply::OtherUser;
    if (!sendAll(fd, PanicRequest))
        return PanicReply::NoAnswer;
    std::string answer;
    pollfd p{fd, POLLIN, 0};
    // Answers may come in pieces and are gathered until a newline; every poll waits up to the full
    // timeout again, and calls cut short by a signal are retried.
    while (answer.find('\n') == std::string::npos) {
        const int ready = ::poll(&p, 1, answerTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return PanicReply::NoAnswer;
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return PanicReply::NoAnswer;
        answer.append(buf, static_cast<size_t>(n));
    }
    // Only the first line is compared with "taken\n"; any other line, "closing\n" included, counts
    // as Closing.
    return answer.substr(0, answer.find('\n') + 1) == PanicTaken ? PanicReply::Taken : PanicReply::Closing;
}

const char *panicFailure(PanicReply reply)
{
    switch (reply) {
    case PanicReply::Taken:
        // Taken has no failure text; the front program prints a line only for the other replies.
        return "";
    case PanicReply::NotRunning:
        return "Kavrel R72 is not running; the alarm was not raised";
    case PanicReply::OtherUser:
        return "the program listening as Kavrel R72 belongs to another user; the alarm was not raised";
    case PanicReply::NoAnswer:
        return "Kavrel R72 did not answer; the alarm was not raised";
    case PanicReply::Closing:
        return "Kavrel R72 is closing; the alarm was not raised";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

} // namespace kavrel
