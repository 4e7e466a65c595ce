// A later instance of a program: asks the first one to raise its window. Exit 0 when it
// answered, 1 when this process turned out to be the first, 2 when nobody answered.
#include <cstdio>

#include "platform/ui/SingleInstance.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 3;
    ui::SingleInstance instance(argv[1]);
    if (instance.isFirst()) return 1;
    return instance.activateFirst() ? 0 : 2;
}
