#pragma once
// Network namespaces a test builds for itself: the test process moves into a namespace of
// its own (the client), and named namespaces joined by veth pairs play routers and hosts.
// Everything is torn down when the lab goes; nothing outside these namespaces is touched.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace netlab {

/// Runs a command without a shell; true when it exits with 0.
inline bool Run(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// Splits "ip netns exec r1 ip addr add ..." into its words.
inline std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

/// Moves the calling process into a network namespace of its own with its loopback up;
/// false with the reason when this machine does not allow it.
inline bool EnterOwnNamespace(std::string& why) {
    if (geteuid() != 0) {
        why = "network namespaces need root here";
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        why = std::string("unshare(CLONE_NEWNET) failed: ") + std::strerror(errno);
        return false;
    }
    if (!Run({"ip", "link", "set", "lo", "up"})) {
        why = "the ip command cannot bring the loopback up";
        return false;
    }
    return true;
}

/// EnterOwnNamespace with a mount namespace of its own too, where /sys is mounted afresh so
/// that /sys/class/net shows the interfaces of the new network namespace.
inline bool EnterOwnNamespaceWithSys(std::string& why) {
    if (geteuid() != 0) {
        why = "network namespaces need root here";
        return false;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("a mount namespace of its own: ") + std::strerror(errno);
        return false;
    }
    if (!EnterOwnNamespace(why))
        return false;
    if (mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
        why = std::string("mounting /sys: ") + std::strerror(errno);
        return false;
    }
    return true;
}

/// Named namespaces that the lab creates and deletes.
class Lab {
  public:
    Lab() : prefix_("tw" + std::to_string(getpid()) + "-") {}
    ~Lab() {
        for (const std::string& name : names_)
            Run({"ip", "netns", "del", name});
    }

    /// The full name of namespace `role`, created on first use.
    std::string Ns(const std::string& role) {
        const std::string name = prefix_ + role;
        for (const std::string& known : names_) {
            if (known == name)
                return name;
        }
        if (Run({"ip", "netns", "add", name})) {
            names_.push_back(name);
            Exec(role, "ip link set lo up");
        } else {
            ok_ = false;
        }
        return name;
    }
    /// Runs a command inside namespace `role`.
    bool Exec(const std::string& role, const std::string& command) {
        std::vector<std::string> args = {"ip", "netns", "exec", prefix_ + role};
        for (const std::string& word : Words(command))
            args.push_back(word);
        return Check(Run(args));
    }
    /// Runs a command in the test's own namespace.
    bool Here(const std::string& command) { return Check(Run(Words(command))); }
    /// A veth pair: `here` in the namespace of `a` ("" for the test's own), `there` in `b`.
    bool Link(const std::string& a, const std::string& here, const std::string& b,
              const std::string& there) {
        const std::string command =
            "ip link add " + here + " type veth peer name " + there + " netns " + Ns(b);
        if (a.empty())
            return Here(command) && Here("ip link set " + here + " up") &&
                   Exec(b, "ip link set " + there + " up");
        Ns(a);
        return Exec(a, command) && Exec(a, "ip link set " + here + " up") &&
               Exec(b, "ip link set " + there + " up");
    }
    /// Opens /run/netns/<name> of `role` (for setns), or -1.
    int Handle(const std::string& role) {
        return open(("/run/netns/" + Ns(role)).c_str(), O_RDONLY | O_CLOEXEC);
    }
    bool Ok() const { return ok_; }

  private:
    bool Check(bool result) {
        ok_ = ok_ && result;
        return result;
    }

    std::string prefix_;
    std::vector<std::string> names_;
    bool ok_ = true;
};

/// Runs `work` with the calling thread inside namespace handle `ns`, then returns to the
/// namespace it was in. Sockets made meanwhile stay in `ns`.
template <typename Work> bool InNamespace(int ns, Work work) {
    const int home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0 || ns < 0 || setns(ns, CLONE_NEWNET) != 0) {
        if (home >= 0)
            close(home);
        return false;
    }
    work();
    const bool back = setns(home, CLONE_NEWNET) == 0;
    close(home);
    return back;
}

/// Packets sent so far by an interface of the calling thread's namespace.
inline unsigned long long TxPackets(const std::string& name) {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    while (std::getline(dev, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string iface = line.substr(0, colon);
        iface.erase(0, iface.find_first_not_of(' '));
        if (iface != name)
            continue;
        std::istringstream fields(line.substr(colon + 1));
        unsigned long long values[10] = {};
        for (auto& value : values)
            fields >> value;
        return values[9];
    }
    return 0;
}

} // namespace netlab
