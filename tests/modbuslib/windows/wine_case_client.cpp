// The case sequence as a Windows program: it loads Ferrolink.dll by name,
// runs the cases on the COM ports named on its command line and prints one
// line per case. The slave is steered by the program on the other end of
// standard input and output (wine_case_peer): each request is one line,
// answered by one line.

#include "ferrolink_cases.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string ask(const std::string &request)
{
    std::printf("%s\n", request.c_str());
    std::fflush(stdout);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) {
        std::fprintf(stderr, "the slave side went away\n");
        std::exit(3);
    }
    return answer;
}

class PipedSlave : public SlaveSide
{
public:
    void setFault(SlaveFault fault) override
    {
        ask("fault " + std::to_string(static_cast<int>(fault)));
    }
    int holding(int address) override
    {
        return std::atoi(ask("holding " + std::to_string(address)).c_str());
    }
    bool coil(int address) override
    {
        return std::atoi(ask("coil " + std::to_string(address)).c_str()) != 0;
    }
    void hangUp() override { ask("hangup"); }
};

template<typename T>
bool bind(HMODULE lib, const char *name, T *fn)
{
    *fn = reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(lib, name)));
    if (!*fn)
        std::printf("error no export %s\n", name);
    return *fn != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PORT HIGH_PORT MISSING_PORT NOT_TTY_PORT\n", argv[0]);
        return 2;
    }
    HMODULE lib = LoadLibraryA("Ferrolink.dll");
    if (!lib) {
        std::printf("error LoadLibrary Ferrolink.dll failed (%lu)\n", GetLastError());
        return 2;
    }
    // The library loads only once Windows Sockets have started.
    if (!GetModuleHandleA("ws2_32.dll")) {
        std::printf("error Ferrolink.dll loaded without Windows Sockets\n");
        return 2;
    }
    FerrolinkApi api{};
    bool bound = bind(lib, "Ferrolink_Open", &api.open) & bind(lib, "Ferrolink_Close", &api.close)
            & bind(lib, "Ferrolink_Set_Slave", &api.setSlave)
            & bind(lib, "Ferrolink_Write_Read", &api.writeRead)
            & bind(lib, "Ferrolink_Read_Registers", &api.readRegisters)
            & bind(lib, "Ferrolink_Write_Bit", &api.writeBit)
            & bind(lib, "Ferrolink_Write_Register", &api.writeRegister)
            & bind(lib, "Ferrolink_Write_Registers", &api.writeRegisters)
            & bind(lib, "Ferrolink_Read_Bits", &api.readBits);
    // The other three that do nothing are the same function as Read_Bits.
    for (const char *name :
         {"Ferrolink_Read_Input_Bits", "Ferrolink_Read_Input_Registers", "Ferrolink_Write_Bits"}) {
        decltype(api.readBits) same = nullptr;
        if (!bind(lib, name, &same) || same != api.readBits) {
            std::printf("error %s is not Read_Bits\n", name);
            bound = false;
        }
    }
    if (!bound)
        return 2;

    PipedSlave slave;
    const CasePorts ports{argv[1], argv[2], argv[3], argv[4]};
    for (const CaseResult &r : runCases(api, slave, ports))
        std::printf("case %s\n", caseLine(r).c_str());
    std::fflush(stdout);
    FreeLibrary(lib);
    return 0;
}
