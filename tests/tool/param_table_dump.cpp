// Prints the parameter table's names, one a line, for the tests that see
// the plug-in from outside and check it against the table.
#include <cstdio>

#include "contract/Parameters.h"

int main() {
    for (const ParamInfo& p : kParamTable) std::printf("%s\n", p.name);
}
