#pragma once

// Where the running copy listens, and the panic request made to it. Plain C++ with no Qt:
// `kavrel --panic` must be quick, so the small front program that serves it loads no
// library beyond the C++ run-time.

#include <string>

namespace kavrel {

// The per-user folder as the environment names it: $KAVREL_HOME, else $XDG_DATA_HOME (or
// ~/.local/share) + "/Kavrel R72"; absolute, cleaned, ending in "/".
std::string perUserFolderFromEnvironment();

// The socket of the copy that uses `perUserFolder`: in $XDG_RUNTIME_DIR (the user's own),
// else in the temporary folder; its name tells the user and the folder apart.
std::string instanceSocketPath(const std::string &perUserFolder);

enum class PanicReply { Taken, NotRunning, OtherUser, NoAnswer, Closing };

// Asks the copy listening on `socketPath` to do what its panic key does.
PanicReply requestPanic(const std::string &socketPath, int answerTimeoutMs);

// The one line that says why the alarm was not raised.
const char *panicFailure(PanicReply reply);

// True when the process at the other end of the connected socket `fd` is this user's.
bool peerIsOurUser(int fd);

// The request and answers on the socket, one line each.
inline constexpr char ActivateRequest[] = "activate\n";
inline constexpr char PanicRequest[] = "panic\n";
inline constexpr char PanicTaken[] = "taken\n";
inline constexpr char PanicClosing[] = "closing\n";

} // namespace kavrel
