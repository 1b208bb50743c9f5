// optdemo: parses -v -d -h -f name with getopt, announces each option as it
// is met and reports the modes that were set.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Every line is flushed, so a write that fails (a full disk, a closed
// standard output, a reader that went away) leaves the stream failed; the
// errno of that write is still the last one. A report nobody got is not a
// success.
int written(int status)
{
    if (std::cout.flush())
        return status;
    const int error = errno;
    std::cerr << "optdemo: cannot write to standard output";
    if (error != 0)
        std::cerr << ": " << std::strerror(error);
    std::cerr << std::endl;
    return 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    bool verbose = false;
    bool debug = false;
    bool help = false;
    std::string argument;

    // getopt's result stays an int: where char is unsigned, a char would
    // never compare equal to -1 and the loop would not end.
    int option;
    while ((option = getopt(argc, argv, "vdhf:")) != -1) {
        switch (option) {
        case 'v':
            std::cout << "Setting Verbose Mode" << std::endl;
            verbose = true;
            break;
        case 'd':
            std::cout << "Setting Debug Mode" << std::endl;
            debug = true;
            break;
        case 'h':
            std::cout << "Help Mode" << std::endl;
            help = true;
            break;
        case 'f':
            std::cout << "passing an argument The argument is " << optarg << std::endl;
            argument = optarg;
            break;
        case '?':
            std::cout << "Unknown argument " << optopt
                      << "Valid arguments are -v -d -h -f [name]" << std::endl;
            std::cout << "Will now exit" << std::endl;
            return written(1);
        default:
            break;
        }
    }

    std::cout << "Argument parsed current modes are as follows" << std::endl;
    std::cout << "Debug = " << debug << std::endl;
    std::cout << "Verbose = " << verbose << std::endl;
    std::cout << "Help = " << help << std::endl;
    std::cout << "Argument passed is " << argument << std::endl;
    return written(0);
}
