#include "optimize/linux_net_settings.h"

#include "platform/base/error.h"
#include "platform/base/private_file.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr mode_t kSysctlMode = 0644;
constexpr const char* kPkexec = "/usr/bin/pkexec";
constexpr const char* kProcSysNet = "/proc/sys/net/ipv4/";
/// The settings the drop-in may name, as /proc/sys/net/ipv4 files.
constexpr const char* kSettingNames[] = {"ip_default_ttl", "ip_no_pmtu_disc", "tcp_mtu_probing",
                                         "tcp_rmem"};
constexpr mode_t kHookMode = 0755;

// The helper script pkexec runs as root. It is fixed text (the shapes of our two files are
// filled in from this program's own templates): the only outside data are the two files'
// contents, which arrive on standard input after a separator line and are written as data,
// never run or expanded. They are written in a folder that root makes for the purpose below
// /etc, where only root may write, and renamed into place from there: no name that someone
// who may write the target folders could plant is ever written or changed through.
constexpr const char* kScriptHead = R"SH(set -eu
sysctl=/etc/sysctl.d/60-tarnwick.conf
hook=/etc/ppp/ip-up.d/60-tarnwick
)SH";

constexpr const char* kScriptBody = R"SH(
# Ours: nothing there, or a regular file whose whole text is what this program writes, its
# numbers aside.
ours() {
    f=$1; shift
    [ -e "$f" ] || [ -L "$f" ] || return 0
    { [ -f "$f" ] && [ ! -L "$f" ]; } || return 1
    s=$(sed 's/[0-9][0-9]*/N/g' "$f")
    for shape in "$@"; do [ "$s" = "$shape" ] && return 0; done
    return 1
}
ours_sysctl() { ours "$sysctl" "$sysctl_lan" "$sysctl_line"; }
ours_hook() { ours "$hook" "$hook_shape"; }
case "$1" in
apply)
    { ours_sysctl && ours_hook; } || { echo "a file of someone else is in the way" >&2; exit 3; }
    umask 022
    mkdir -p /etc/sysctl.d /etc/ppp/ip-up.d
    input=$(cat)
    hooktext=${input#*----}
    stage=$(mktemp -d /etc/.tarnwick-XXXXXX)
    trap 'rm -rf "$stage"' EXIT
    printf '%s' "${input%%----*}" > "$stage/sysctl"
    printf '%s\n' "$hooktext" > "$stage/hook"
    chmod 644 "$stage/sysctl"; chmod 755 "$stage/hook"
    # The running kernel tries every line first, in a network namespace of its own, so that
    # a value it refuses never reaches the boot and nothing changes now.
    # (Where no namespace may be made, as in some containers, there is nothing to try with.)
    if command -v sysctl >/dev/null 2>&1 && unshare -n true >/dev/null 2>&1; then
        if ! unshare -n sysctl -q -p "$stage/sysctl" >/dev/null; then
            echo "the kernel refuses these settings" >&2; exit 4
        fi
    fi
    mv -fT "$stage/sysctl" "$sysctl"
    # No hook text: the monitored line is no dial-up line, and no hook of ours stays.
    if [ -n "$hooktext" ]; then mv -fT "$stage/hook" "$hook"
    else rm -f "$hook"; fi ;;
remove)
    if [ -e "$sysctl" ] && ours_sysctl; then rm -f "$sysctl"; fi
    if [ -e "$hook" ] && ours_hook; then rm -f "$hook"; fi ;;
*) exit 2 ;;
esac
)SH";

bool Fail(std::string& error, const std::string& text) {
    error = text;
    return false;
}

// "/etc" gives an empty string, which is where MakeDirectories stops climbing.
std::string ParentOf(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

/// The text with each run of digits as "N" and without its final line ends: what files of
/// one template have in common, whatever numbers they were written with.
std::string ShapeOf(const std::string& text) {
    std::string shape;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            shape += text[i];
        else if (i == 0 || text[i - 1] < '0' || text[i - 1] > '9')
            shape += 'N';
    }
    while (!shape.empty() && shape.back() == '\n')
        shape.pop_back();
    return shape;
}

std::vector<std::string> SysctlShapes() {
    CLinuxNetSettings::Values lan, line;
    lan.lanPresent = true;
    return {ShapeOf(CLinuxNetSettings::SysctlText(lan)),
            ShapeOf(CLinuxNetSettings::SysctlText(line))};
}

std::vector<std::string> HookShapes() {
    return {ShapeOf(CLinuxNetSettings::PppHookText({}))};
}

/// True when nothing is at `path`, or a regular file whose whole text is one this program
/// writes (numbers aside): a file of someone else that merely mentions the marker is not.
bool IsOursOrAbsent(const std::string& path, const std::vector<std::string>& shapes) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (!S_ISREG(info.st_mode))
        return false;
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    const std::string shape = ShapeOf(text);
    return std::find(shapes.begin(), shapes.end(), shape) != shapes.end();
}

// Climbs until a path exists, then creates the missing levels on the way back. An existing path
// that is no directory fails.
bool MakeDirectories(const std::string& dir) {
    if (dir.empty())
        return true;
    struct stat info {};
    if (stat(dir.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (!MakeDirectories(ParentOf(dir)))
        return false;
    // EEXIST is accepted because another process may have made the directory since the check.
    return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

/// Writes the file beside its place and renames it there, with its mode from the start.
bool WriteFileAs(const std::string& path, const std::string& text, mode_t mode) {
    if (!MakeDirectories(ParentOf(path)))
        return false;
    const std::string temp = path + ".tarnwick-new";
    // A leftover from an interrupted run would make the O_EXCL open fail.
    unlink(temp.c_str());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    // A short write counts as failure. The umask may have narrowed the mode given to open, for
    // example 0755 to 0700 under umask 077, so fchmod sets it exactly. fsync comes before the
    // rename so that the final name gets finished contents.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                         fchmod(fd, mode) == 0 && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string ErrnoText() {
    return platform::ErrorText(platform::ErrorFromErrno(errno));
}

/// A /proc/sys file's text with its tabs as single spaces, as sysctl shows it.
std::string ReadSetting(const std::string& name) {
    std::ifstream in(kProcSysNet + name);
    std::string text;
    std::getline(in, text);
    for (char& c : text)
        c = c == '\t' ? ' ' : c;
    return text;
}

/// The first program of `names` that exists, or "".
std::string FindProgram(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (access(name, X_OK) == 0)
            return name;
    }
    return {};
}

} // namespace

std::string CLinuxNetSettings::PrivilegedScript() {
    const std::vector<std::string> sysctl = SysctlShapes();
    return std::string(kScriptHead) + "sysctl_lan=" + platform::ShellQuoted(sysctl[0]) +
           "\nsysctl_line=" + platform::ShellQuoted(sysctl[1]) +
           "\nhook_shape=" + platform::ShellQuoted(HookShapes()[0]) + kScriptBody;
}

CLinuxNetSettings::CLinuxNetSettings(const std::string& rootDir)
    : root(rootDir.empty() || rootDir.back() != '/' ? rootDir + "/" : rootDir),
      privileged(root == "/" && geteuid() != 0), pkexec(kPkexec), run(RunProgramAndWait),
      check(CheckWithKernel) {}

std::string CLinuxNetSettings::SysctlText(const Values& values) {
    std::string text =
        std::string(kMarker) + "; removed by its \"Restore defaults\". Read at the next boot.\n";
    text += "net.ipv4.ip_default_ttl = " + std::to_string(values.ttl) + "\n";
    if (!values.lanPresent) {
        // Path-MTU discovery and black-hole probing off; the receive buffer of a few
        // segments. Left alone where a LAN adapter would suffer from them.
        const std::string window =
            std::to_string(std::max(values.receiveWindow, values.receiveFloor));
        text += "net.ipv4.ip_no_pmtu_disc = 1\n";
        text += "net.ipv4.tcp_mtu_probing = 0\n";
        text += "net.ipv4.tcp_rmem = " + window + " " + window + " " + window + "\n";
    }
    return text;
}

std::string CLinuxNetSettings::PppHookText(const Values& values) {
    if (!values.dialupLine)
        return {};
    return "#!/bin/sh\n" + std::string(kMarker) +
           "; removed by its \"Restore defaults\".\n"
           "# The PPP daemon runs this when a line comes up. A line dialled over a serial device\n"
           "# (a modem) gets the MTU for modems; a line over Ethernet (PPPoE) is left alone, an\n"
           "# MTU is never raised, and a line with IPv6 keeps 1280, the least IPv6 works with.\n"
           "iface=${PPP_IFACE:-${1:-}}\n"
           "case \"$iface\" in ppp*) ;; *) exit 0 ;; esac\n"
           "case \"${PPP_TTY:-${2:-}}\" in /dev/*) ;; *) exit 0 ;; esac\n"
           "mtu=" + std::to_string(values.mtu) + "\n"
           "v6=/proc/sys/net/ipv6/conf/$iface/disable_ipv6\n"
           "if [ -r \"$v6\" ] && [ \"$(cat \"$v6\")\" = 0 ] && [ \"$mtu\" -lt " +
           std::to_string(kIpv6MinimumMtu) + " ]; then\n"
           "    mtu=" + std::to_string(kIpv6MinimumMtu) + "\n"
           "fi\n"
           "now=$(cat \"/sys/class/net/$iface/mtu\" 2>/dev/null || echo 0)\n"
           "if [ \"$now\" -gt \"$mtu\" ]; then ip link set dev \"$iface\" mtu \"$mtu\"; fi\n";
}

std::string CLinuxNetSettings::PlannedText(const Values& values) const {
    std::string text = "Optimize writes " + SysctlPath() + " (read at the next boot):\n";
    std::istringstream lines(SysctlText(values));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#')
            text += "    " + line + "\n";
    }
    if (!values.dialupLine)
        text += "The monitored line is not a dial-up line: no PPP line's MTU is changed.\n";
    else
        text += "and " + PppHookPath() + ": a PPP line dialled over a modem gets MTU " +
                std::to_string(values.mtu) + " when it comes up (" +
                std::to_string(kIpv6MinimumMtu) +
                " where it carries IPv6; PPP over Ethernet and smaller MTUs stay as they are).\n";
    // Both settings hold for every interface: say so before they change a LAN's too.
    if (values.lanPresent)
        text += "Path-MTU discovery and the receive buffer stay as they are: every interface "
                "shares them.\n";
    else
        text += "Path-MTU discovery and the receive buffer are set for a dial-up line, and "
                "every interface, a LAN's or Wi-Fi's too, shares them.\n";
    if (const std::string missing = MissingHelper(); !missing.empty())
        text += missing + ".\n";
    return text;
}

// The script cuts its input at the first "----", so the sysctl text must never contain four
// hyphens in a row. The shell's $(cat) drops trailing newlines; the script puts one back after the
// hook, while the sysctl text keeps its own because it ends before the separator.
bool CLinuxNetSettings::Apply(const Values& values) {
    if (privileged)
        return RunPrivileged("apply", SysctlText(values) + "----" + PppHookText(values));
    return ApplyDirectly(values);
}

bool CLinuxNetSettings::Remove() {
    if (privileged)
        return RunPrivileged("remove", "");
    return RemoveDirectly();
}

int32_t CLinuxNetSettings::KernelReceiveFloor() {
    const long page = sysconf(_SC_PAGESIZE);
    int32_t floor = page > 0 ? static_cast<int32_t>(page) : 4096;
    std::istringstream(ReadSetting("tcp_rmem")) >> floor;
    return floor > 0 ? floor : 4096;
}

std::string CLinuxNetSettings::InEffect() {
    std::string text;
    for (const char* name : kSettingNames) {
        const std::string value = ReadSetting(name);
        if (!value.empty())
            text += std::string("net.ipv4.") + name + " = " + value + "\n";
    }
    return text;
}

bool CLinuxNetSettings::CheckWithKernel(const std::string& path, std::string& error) {
    const std::string unshare = FindProgram({"/usr/bin/unshare", "/bin/unshare"});
    const std::string sysctl = FindProgram({"/usr/sbin/sysctl", "/sbin/sysctl"});
    if (geteuid() != 0 || unshare.empty() || sysctl.empty())
        return true;
    std::string output;
    if (RunProgramForOutput({unshare, "-n", sysctl, "-q", "-p", path}, output))
        return true;
    // Where no namespace may be made (some containers) there is nothing to try with.
    std::string ignored;
    if (!RunProgramForOutput({unshare, "-n", "true"}, ignored))
        return true;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    error = "the kernel refuses these settings" + (output.empty() ? "" : ": " + output);
    return false;
}

bool CLinuxNetSettings::ApplyDirectly(const Values& values) {
    if (!IsOursOrAbsent(SysctlPath(), SysctlShapes()))
        return SetError("'" + SysctlPath() + "' belongs to someone else; nothing was written");
    if (!IsOursOrAbsent(PppHookPath(), HookShapes()))
        return SetError("'" + PppHookPath() + "' belongs to someone else; nothing was written");
    // The kernel tries the text before it takes the drop-in's place.
    const std::string trial = SysctlPath() + ".tarnwick-try";
    if (!WriteFileAs(trial, SysctlText(values), kSysctlMode))
        return SetError("'" + trial + "': " + ErrnoText());
    std::string refused;
    const bool taken = check(trial, refused);
    unlink(trial.c_str());
    if (!taken)
        return SetError("'" + SysctlPath() + "': " + refused + "; nothing was written");
    if (!WriteFileAs(SysctlPath(), SysctlText(values), kSysctlMode))
        return SetError("'" + SysctlPath() + "': " + ErrnoText());
    if (!values.dialupLine) {
        // A hook of ours from before would change lines this program no longer watches.
        struct stat info {};
        if (lstat(PppHookPath().c_str(), &info) == 0 && unlink(PppHookPath().c_str()) != 0)
            return SetError("'" + PppHookPath() + "': " + ErrnoText());
        return true;
    }
    if (!WriteFileAs(PppHookPath(), PppHookText(values), kHookMode)) {
        const std::string reason = ErrnoText();
        unlink(SysctlPath().c_str());
        return SetError("'" + PppHookPath() + "': " + reason);
    }
    return true;
}

bool CLinuxNetSettings::RemoveDirectly() {
    const std::pair<std::string, std::vector<std::string>> files[] = {
        {SysctlPath(), SysctlShapes()}, {PppHookPath(), HookShapes()}};
    for (const auto& [path, shapes] : files) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !IsOursOrAbsent(path, shapes))
            continue;
        if (unlink(path.c_str()) != 0)
            return SetError("'" + path + "': " + ErrnoText());
    }
    return true;
}

// The program runs without polkit; only writing the system's files as a user needs it, and a
// desktop has it. Where it is missing, the tab says so before Optimize, and Optimize says
// what to install rather than that some file was not found.
std::string CLinuxNetSettings::MissingHelper() const {
    if (!privileged || access(pkexec.c_str(), X_OK) == 0)
        return {};
    return "Changing the system's settings needs polkit, whose " + pkexec +
           " is not installed (Debian: the packages pkexec and polkitd)";
}

bool CLinuxNetSettings::RunPrivileged(const std::string& action, const std::string& input) {
    std::string error;
    if (run({pkexec, "/bin/sh", "-c", PrivilegedScript(), "tarnwick-net", action}, input, error))
        return true;
    const std::string missing = MissingHelper();
    return SetError(missing.empty() ? error : missing);
}

bool RunProgramAndWait(const std::vector<std::string>& argv, const std::string& input,
                       std::string& error) {
    // A socket rather than a pipe: a helper that ends without reading its input must not
    // end this process with SIGPIPE, and a send can say so per call (MSG_NOSIGNAL).
    int pipeFds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return Fail(error, ErrnoText());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    if (spawned != 0) {
        close(pipeFds[1]);
        errno = spawned;
        return Fail(error, argv[0] + ": " + ErrnoText());
    }
    // A helper that stops reading early reports through its exit status.
    for (size_t done = 0; done < input.size();) {
        const ssize_t sent =
            send(pipeFds[1], input.data() + done, input.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            break;
        done += static_cast<size_t>(sent);
    }
    shutdown(pipeFds[1], SHUT_WR);
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127))
        return Fail(error, "The administrator's authorization was refused or not given");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 4)
        return Fail(error, "The kernel refuses these settings; nothing was written");
    return Fail(error, "The system settings could not be changed (helper status " +
                           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
}

bool RunProgramForOutput(const std::vector<std::string>& argv, std::string& output) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        output = ErrnoText();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output.clear();
    char buffer[1024];
    ssize_t got = 0;
    while (spawned == 0 && ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0 ||
                            (got < 0 && errno == EINTR))) {
        if (got > 0)
            output.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    if (spawned != 0) {
        errno = spawned;
        output = argv[0] + ": " + ErrnoText();
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
