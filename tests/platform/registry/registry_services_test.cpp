/*
 * Checks that network interfaces appear as service keys below kServices and that the keys follow
 * the interfaces as they come and go. RegistryServices builds an interface tree below netDir_, one
 * directory with a type file per interface, and the tests then list or open keys through the
 * registry. They never announce a change, so a listing or an open has to reflect the tree as it
 * stands at that moment.
 */
#include "platform/base/error.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

constexpr const char* kServices = "System\\CurrentControlSet\\Services";

class RegistryServices : public RegistryTest {
  protected:
    void AddInterface(const std::string& name, int type) {
        std::filesystem::create_directories(netDir_ + "/" + name);
        // The temporary stream is destroyed at the end of the statement, so the file is flushed
        // and closed before the registry looks at it.
        std::ofstream(netDir_ + "/" + name + "/type") << type << "\n";
    }
    void RemoveInterface(const std::string& name) {
        std::filesystem::remove_all(netDir_ + "/" + name);
    }
    std::vector<std::string> Services() {
        std::vector<std::string> names;
        EXPECT_EQ(RegListKeys(Open(kServices, HKEY_LOCAL_MACHINE, RegAccess::Read), names), 0u);
        return names;
    }
    DWORD OpenTcpip(const std::string& service) {
        // Starting from 0 gives RegCloseKey a defined value even when the open fails. The caller
        // gets the error of the open, not of the close.
        HKEY key = 0;
        DWORD error = RegOpenKey(HKEY_LOCAL_MACHINE,
                                 std::string(kServices) + "\\" + service + "\\Parameters\\Tcpip",
                                 RegAccess::Read, &key);
        RegCloseKey(key);
        return error;
    }
};

TEST_F(RegistryServices, InterfacesBecomeServices) {
    AddInterface("lo", 772);
    AddInterface("eth0", 1);
    AddInterface("ppp1", 512);
    AddInterface("ppp0", 512);
    AddInterface("modem", 512); // point-to-point by type, whatever its name
    // lo yields no service and eth0 keeps its name. The three interfaces of type 512 become
    // NdisWan0 to NdisWan2, next to an unnumbered NdisWan. The order ignores case, as plain byte
    // order would put the capital N before eth0.
    EXPECT_EQ(Services(), (std::vector<std::string>{"eth0", "NdisWan", "NdisWan0", "NdisWan1",
                                                    "NdisWan2", "Tcpip"}));
    for (const char* service : {"eth0", "NdisWan0", "NdisWan1", "NdisWan2"})
        EXPECT_EQ(OpenTcpip(service), 0u) << service;
    EXPECT_EQ(OpenTcpip("NdisWan3"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenTcpip("lo"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenTcpip("Tcpip"), ERROR_FILE_NOT_FOUND); // the global key is not an adapter
    Open(std::string(kServices) + "\\Tcpip\\Parameters", HKEY_LOCAL_MACHINE);

    // The dial-up adapters are numbered in name order and carry display names.
    std::string display;
    EXPECT_EQ(RegGetString(Open(std::string(kServices) + "\\NdisWan0", HKEY_LOCAL_MACHINE),
                           "DisplayName", display),
              0u);
    // Sorted by name the three are modem, ppp0, ppp1, so modem gets number 0 although it was added
    // last.
    EXPECT_EQ(display, "Dial-Up Adapter (modem)");
    EXPECT_EQ(RegGetString(Open(std::string(kServices) + "\\NdisWan", HKEY_LOCAL_MACHINE),
                           "DisplayName", display),
              0u);
    EXPECT_EQ(display, "Dial-Up Adapter");
}

TEST_F(RegistryServices, WrittenValuesSurviveTheInterfaceComingAndGoing) {
    AddInterface("eth0", 1);
    AddInterface("ppp0", 512);
    HKEY tcpip = Open(std::string(kServices) + "\\NdisWan0\\Parameters\\Tcpip", HKEY_LOCAL_MACHINE);
    ASSERT_EQ(RegSetDword(tcpip, "MTU", 576), 0u);

    RemoveInterface("ppp0");
    // ppp0 was the only dial-up interface, so the unnumbered NdisWan goes away together with
    // NdisWan0.
    EXPECT_EQ(Services(), (std::vector<std::string>{"eth0", "Tcpip"}));
    EXPECT_EQ(OpenTcpip("NdisWan0"), ERROR_FILE_NOT_FOUND);

    // Again the only one of its type, the interface gets number 0 and thus the same key path,
    // where the MTU of 576 must still be found.
    AddInterface("ppp0", 512);
    EXPECT_EQ(OpenTcpip("NdisWan0"), 0u);
    DWORD mtu = 0;
    EXPECT_EQ(RegGetDword(Open(std::string(kServices) + "\\NdisWan0\\Parameters\\Tcpip",
                               HKEY_LOCAL_MACHINE, RegAccess::Read),
                          "MTU", mtu),
              0u);
    EXPECT_EQ(mtu, 576u);
    // The handle opened before stayed valid all along.
    EXPECT_EQ(RegGetDword(tcpip, "MTU", mtu), 0u);
}

TEST_F(RegistryServices, DeletedServiceKeyComesBackWhileItsInterfaceIsThere) {
    AddInterface("eth1", 1);
    ASSERT_EQ(OpenTcpip("eth1"), 0u);
    // The delete itself succeeds. The directory of eth1 is still there, so the next open must find
    // the key again.
    ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, std::string(kServices) + "\\eth1"), 0u);
    EXPECT_EQ(OpenTcpip("eth1"), 0u);
}

TEST_F(RegistryServices, OtherKeysBelowServicesAreKept) {
    // No interface stands behind this key, so dropping the keys of vanished interfaces must pass
    // it over.
    HKEY own = Create(std::string(kServices) + "\\MyService", HKEY_LOCAL_MACHINE);
    ASSERT_EQ(RegSetString(own, "Start", "manual"), 0u);
    AddInterface("eth0", 1);
    EXPECT_EQ(Services(), (std::vector<std::string>{"eth0", "MyService", "Tcpip"}));
    RemoveInterface("eth0");
    EXPECT_EQ(Services(), (std::vector<std::string>{"MyService", "Tcpip"}));
}

} // namespace
