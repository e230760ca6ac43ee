#pragma once

#include "app/errors/error_handler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The TCP/IP settings in the form this system reads at boot: a sysctl.d drop-in for the
/// time-to-live, path-MTU discovery and the receive buffer, and an ip-up hook of the PPP
/// daemon that sets the MTU of PPP lines. Both files carry a marker line; a file is taken as
/// ours only when its whole text is one this program writes (its numbers aside): Remove
/// deletes no other, and Apply never replaces a file of someone else.
///
/// Below "/" and without root rights the files are written through pkexec, which asks the
/// user to authenticate; anywhere else (tests) they are written directly.
class CLinuxNetSettings : public CErrorHandler {
  public:
    struct Values {
        int32_t mtu = 576;
        int32_t receiveWindow = 2144;
        /// The smallest receive buffer the running kernel takes (see KernelReceiveFloor).
        int32_t receiveFloor = 4096;
        int32_t ttl = 128;
        /// With a LAN adapter the settings that would slow the LAN are left out.
        bool lanPresent = false;
        /// The line the program monitors is a dial-up (PPP) line: only then does the PPP
        /// daemon's hook change a line's MTU.
        bool dialupLine = true;
    };

    /// IPv6 needs links of at least this MTU: a smaller one removes it from the interface.
    static constexpr int32_t kIpv6MinimumMtu = 1280;

    /// Runs a program (argv[0] is its path) with `input` on its standard input; true when
    /// it exits with 0, otherwise the reason in `error`.
    using Runner = std::function<bool(const std::vector<std::string>& argv,
                                      const std::string& input, std::string& error)>;
    /// Tries a sysctl file on the running kernel without changing its settings; true when
    /// every line is taken, otherwise the kernel's complaint in `error`.
    using Checker = std::function<bool(const std::string& path, std::string& error)>;

    static constexpr const char* kMarker = "# Written by Tarnwick";
    static constexpr const char* kSysctlFile = "etc/sysctl.d/60-tarnwick.conf";
    static constexpr const char* kPppHookFile = "etc/ppp/ip-up.d/60-tarnwick";

    explicit CLinuxNetSettings(const std::string& root = "/");

    bool Apply(const Values& values);
    bool Remove();

    /// The drop-in's and the hook's text (none when the monitored line is no dial-up line).
    /// The receive buffer is never below the floor: the kernel refuses the line otherwise.
    static std::string SysctlText(const Values& values);
    static std::string PppHookText(const Values& values);
    /// What Apply would write, for the user to read before it does.
    std::string PlannedText(const Values& values) const;

    std::string SysctlPath() const { return root + kSysctlFile; }
    std::string PppHookPath() const { return root + kPppHookFile; }

    /// The fixed shell text that pkexec runs as root ("apply" or "remove" as $1; for apply
    /// the two files' texts on standard input, joined by "----").
    static std::string PrivilegedScript();

    /// The smallest receive buffer this kernel accepts: the minimum it runs with (the first
    /// of net.ipv4.tcp_rmem), else a page.
    static int32_t KernelReceiveFloor();
    /// What the running kernel has now for the settings the drop-in names, one "name =
    /// value" a line.
    static std::string InEffect();
    /// Tries the file in a network namespace of its own (root only: elsewhere there is
    /// nothing to try it with, and true).
    static bool CheckWithKernel(const std::string& path, std::string& error);

    /// Replaces how the privileged helper is run (tests); and whether it is needed.
    void SetRunner(Runner runner) { run = std::move(runner); }
    void SetChecker(Checker checker) { check = std::move(checker); }
    void SetPrivileged(bool usePkexec) { privileged = usePkexec; }
    void SetPkexecPath(const std::string& path) { pkexec = path; }

  private:
    bool ApplyDirectly(const Values& values);
    bool RemoveDirectly();
    bool RunPrivileged(const std::string& action, const std::string& input);
    /// The reason Apply and Remove cannot work here, "" when they can.
    std::string MissingHelper() const;

    std::string root;
    bool privileged = false;
    std::string pkexec;
    Runner run;
    Checker check;
};

/// Runs a program without a shell and waits for it (the default runner).
bool RunProgramAndWait(const std::vector<std::string>& argv, const std::string& input,
                       std::string& error);
/// Runs a program without a shell and waits for it; what it wrote to its standard error
/// comes back in `output`. True when it exits with 0.
bool RunProgramForOutput(const std::vector<std::string>& argv, std::string& output);
