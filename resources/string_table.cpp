#include "resources/string_table.h"

#include <algorithm>
#include <iterator>

namespace resources {
namespace {

// One row of the table. The text points to a string literal, which lives as long as the program,
// so nobody frees it. The id is the sort key; the numbers have gaps, so it is not an index into
// the array.
struct Entry {
    unsigned id;
    const char* text;
};

// The program's numbered texts, sorted by number.
constexpr Entry kStrings[] = {
    {100, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {102, "Tarnwick"},
    {104, "Paused"},
    {105, "&Hide Main Dialog"},
    {106, "&Show Main Dialog"},
    {107, "&Pause"},
    {108, "&Resume"},
    {110, "Could not unregister existing protocol handler."},
    {111, "Registry entry was successfully updated. Please reboot computer to apply changes."},
    {113, "Could not retrieve from Registry path where Netscape is installed."},
    {132, "Unhandled exception"},
    {162, "Error creating directory"},
    {177, "Could not access Data directory"},
    {178, "Download operations will be impossible. Please verify Download Manager Options."},
    {179, "Select Data directory"},
    {180, "Select Download directory"},
    {181, "Options"},
    {182, "De&fault"},
    {183, "Directory doesnt exist"},
    {184, "Would you like to create this directory?"},
    {186, "Error"},
    {187, "Warning"},
    {188, "Question"},
    {189, "Information"},
    {192, "Could not set \"Run On Startup\" option"},
    {212, "Could not add extension"},
    {214, "URL"},
    {220, "Error accelerating"},
    {221, "Could not load options"},
    {222, "Could not add server"},
    {223, "Invalid value"},
    {224, "Value already exists"},
    {225, "Could not create Application window"},
    {226, "Could not execute"},
    {227, "Could not open Clipboard"},
    {228, "Could not set Clipboard data"},
    {229, "Are you sure you want to reset the performance statistics?"},
    {230, "Modem Disconnected"},
    {231, "Modem Connected"},
    {232, "To properly retrieve modem statistics modem logging required. Would you like "
          "Tarnwick to turn logging on?"},
    {233, "Modem logging is ON. To apply changes please reboot computer."},
    {234, "Could not turn modem logging on"},
    {242, "Bad URL"},
    {243, "Could not access Download directory"},
    {244, "TCP/IP protocol has not been configured properly. Tarnwick cannot work."},
    {245, "Could not load help file"},
    {251, "Could not find file %s required to communicate with Internet Explorer. Reinstall "
          "Tarnwick or Prefetch will not work properly."},
    {252, "Could not load %s required to communicate with Internet Explorer. Reinstall "
          "Tarnwick or Prefetch will not work properly."},
    {256, "Show &Toolbar"},
    {257, "Hide &Toolbar"},
    {259, "URL is good"},
    {260, "Unknown status"},
    {261, "Diagnose process has been aborted by user"},
    {262, "Download File"},
    {263, "Accelerate Now"},
    {264, "Main Dialog"},
    {265, "Options"},
    {266, "View ZIP file"},
    {267, "Internal error occured"},
    {268, "Reboot your computer and try once more"},
    {269, "TCP/IP has not been configured properly"},
    {270, "Reinstall TCP/IP protocol"},
    {271, "TCP/IP has not been installed properly (could not load ICMP protocol)"},
    {272, "Reinstall TCP/IP protocol"},
    {273, "Specified URL is not valid"},
    {274, "Check URL you have entered"},
    {275, "Specified URL could not be found in DNS"},
    {276, "Check URL you have entered"},
    {277, "DNS doesnt work"},
    {278, "Check your DNS settings, consult with your provider"},
    {279, "Connection to Internet does not work"},
    {280, "Consult with your provider"},
    {281, "Provider is down"},
    {282, "Consult with your provider"},
    {283, "Routing error: some of Internet gateways dont work"},
    {284, "Wait for several hours and try once more"},
    {285, "Specified host is down"},
    {286, "Wait for several hours and try once more"},
    {287, "Connection with specified host is too slow"},
    {288, "Try to connect during peak-off hours"},
    {289, "Requested port on specified host does not answer"},
    {290, "Wait for several hours and try once more"},
    {291, "Resolving URL"},
    {292, "Pinging host"},
    {293, "Additional route tracing"},
    {294, "Checking specified service (port)"},
    {297, "Gateway unreachable: TCP/IP has not been configured properly or ISP is down"},
    {298, "Consult with your provider"},
    {300, "An error occured optimizing TCP/IP"},
    {301, "TCP/IP optimization has been made successfully. \r\nPlease reboot your computer to "
          "apply changes."},
    {302, "TCP/IP settings have been restored to defaults. \r\nPlease reboot your computer to "
          "apply changes."},
    {303, "An error occured restoring TCP/IP settings"},
    {304, "Could not find any Dial-Up adapters"},
    {305, "Hits"},
    {307, "Name"},
    {308, "URL"},
    {309, "Error changing bookmark properties"},
    {311, "Duplicate folder name"},
    {313, "Duplicate URL specified"},
    {314, "New Folder"},
    {316, "New Bookmark"},
    {317, "http://"},
    {320, "Bookmark Root"},
    {321, "Not enough memory"},
    {322, "Import Bookmarks"},
    {323, "Export Bookmarks"},
    {324, "Synchronize Bookmarks"},
    {325, "Duplicate item"},
    {327, "Internal error"},
    {341, "Could not import Internet Explorer bookmarks"},
    {342, "Could not import Netscape 3.x bookmarks"},
    {343, "Could not import Netscape 4.x bookmarks"},
    {344, "Could not export to Internet Explorer"},
    {345, "Could not export to Netscape 3.x"},
    {346, "Could not export to Netscape 4.x"},
    {350, "Couldnt initialize DDE!"},
    {351, "images"},
    {352, "No browsers installed (enabled)"},
    {366, "Color coding legend"},
    {369, "#"},
    {375, "Pages loaded by TW: the pages (not images) the prefetchers loaded ahead of you, "
          "since the program started or the figures were reset.\r\n"
          "Pages loaded by user: every page your browser finished opening, each visit counted, "
          "a page you go back to as well.\r\n"
          "Prefetched hits: the pages you opened that the prefetchers already knew of: one they "
          "had loaded, one still loading or waiting its turn, one you had opened before. A hit "
          "does not mean the page came from the cache: one that was still loading, or whose "
          "images were not yet loaded, came over the line all the same. The bar shows the hits "
          "as a share of the pages you opened.\r\n"
          "Page speed increase: the time the prefetchers' loads of a hit's page and its images "
          "took, the time a hit could save you, averaged over the last 10 hits."},
    {377, "Name"},
    {378, "MTU"},
    {379, "Not optimized"},
    {380, "Optimized"},
    {381, "Not detected"},
    {382, "Detected"},
    {383, "Some settings will not be optimized because LAN adapter detected on computer."},
    {384, "Could not add word"},
    {430, "The host does not answer pings (many hosts drop them); its port was tried instead"},
    {431, "Pings cannot be sent from this program; only the name and the port were checked"},
    {432, "The pings could not leave this computer: it has no route, or its gateway does not "
          "answer"},
    {433, "Pings cannot be sent: this program may open neither raw sockets nor ping sockets"},
    {434, "Allow ping sockets for your group (sysctl net.ipv4.ping_group_range) or give the "
          "program the CAP_NET_RAW capability"},
};

// Returns the row with this number, or null when the number falls in a gap or outside the table.
// The pointer leads into the constant array and stays valid for the whole run.
const Entry* Find(unsigned id) {
    // Gives the first row whose number is not below id: both 103 and 104 land on row 104. A row
    // out of order could be missed although it is in the table. If two rows had the same number,
    // only the first of them would be found, while StringIds would list both.
    auto found = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                  [](const Entry& entry, unsigned key) { return entry.id < key; });
    // The row reached may have a larger number, so the id is compared as well: 103 lands on 104
    // and gives null. The end test has to come first, because a number above the last one, such as
    // 384, lands one past the array, where there is no row to read.
    return found != std::end(kStrings) && found->id == id ? found : nullptr;
}

} // namespace

// Copies the text into a new string that the caller may keep or change. Number 104 gives "Paused",
// and 103, which is in a gap, gives an empty string and no error. Texts come out as stored: the %s
// in 251 and 252 is not filled in here, and the & marks in menu texts stay.
std::string LoadString(unsigned id) {
    const Entry* entry = Find(id);
    // The null test matters: a std::string must not be built from a null pointer, nor entry be
    // followed when it is null.
    return entry ? entry->text : std::string();
}

// Answers what LoadString cannot: whether an empty result means that the number is missing or that
// its text is empty. It builds no string to find out.
bool HasString(unsigned id) {
    return Find(id) != nullptr;
}

// Builds a new list at each call, so the caller may change it. The numbers ascend as the table
// does, from 100 to 383, and HasString is true for each of them.
std::vector<unsigned> StringIds() {
    std::vector<unsigned> ids;
    // The final size is known, so the loop below adds the numbers without reallocating.
    ids.reserve(std::size(kStrings));
    for (const auto& entry : kStrings)
        ids.push_back(entry.id);
    return ids;
}

} // namespace resources
