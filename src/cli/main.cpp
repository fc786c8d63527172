/*
 * Passes the arguments after the program name to Run and returns its status as the exit code.
 */
#include "Cli.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    return kalvera::cli::Run(words, std::cout, std::cerr);
}
