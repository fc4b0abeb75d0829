#include "StrellAgent.h"

#include <iostream>

int main(int argc, char** argv)
{
    return strelltool::RunStrellAgent(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
