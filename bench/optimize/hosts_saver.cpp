// tw_bench_hosts_saver FILE: saves the hosts file over and over until killed, each save
// changing the program's lines: the entry of kill.example gets a new address, and the entry
// of flip.example comes and goes, so that the file's size changes from save to save.
#include "optimize/host_array.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tw_bench_hosts_saver FILE\n");
        return 2;
    }
    CHostArray hosts;
    hosts.SetPath(argv[1]);
    for (unsigned i = 1;; ++i) {
        if (!hosts.Load()) {
            std::fprintf(stderr, "load: %s\n", hosts.GetError().c_str());
            return 1;
        }
        hosts.Set("kill.example",
                  "10.20." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255));
        if (i % 2 == 0)
            hosts.Set("flip.example", "10.30.0.1");
        else
            hosts.RemoveByName("flip.example");
        if (!hosts.Save()) {
            std::fprintf(stderr, "save: %s\n", hosts.GetError().c_str());
            return 1;
        }
        hosts.Clear();
    }
}
