// Prints the parameter table, one parameter a line in index order: its
// name and its port symbol, for the tests that see the plug-in from outside
// and check it against the table.
#include <cstdio>

#include "contract/Parameters.h"

int main() {
    for (const ParamInfo& p : kParamTable) std::printf("%s %s\n", p.name, p.symbol);
}
