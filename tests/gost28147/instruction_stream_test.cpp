// The AVX-512 path cannot run under Valgrind, so its constant-time property
// is checked on the instructions themselves: the disassembly of this very
// binary, from each AVX-512 entry point through every function it calls.
// Secrets (key shares, data, running values) live only in vector registers
// there; the checks fail on anything that would let them reach an address
// or a branch: a gather or scatter, a memory operand with an index
// register, a move from a vector or mask register into a general register
// or the flags, and a conditional jump whose flags come from anything but
// general registers (loop counters and lengths).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "vector_switch.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SULTRA_INSTRUMENTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SULTRA_INSTRUMENTED 1
#endif

namespace {

struct Function {
    std::string name;
    std::vector<std::string> instructions;  // "mnemonic operands"
};

// address -> function, from objdump -d of this executable.
std::map<unsigned long, Function> disassemble() {
    std::map<unsigned long, Function> functions;
    // /proc/self/exe inside the shell of popen would be the shell.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return functions;
    self[n] = 0;
    const std::string command = std::string("objdump -d --no-show-raw-insn '") + self + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return functions;
    const std::regex header(R"(^([0-9a-f]+) <(.+)>:$)");
    const std::regex line(R"(^\s+[0-9a-f]+:\s+(.*)$)");
    Function* current = nullptr;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::smatch m;
        if (std::regex_match(text, m, header)) {
            current = &functions[std::stoul(m[1], nullptr, 16)];
            current->name = m[2];
        } else if (current != nullptr && std::regex_match(text, m, line)) {
            current->instructions.push_back(m[1]);
        }
    }
    pclose(pipe);
    return functions;
}

// What an instruction reads and writes, roughly: enough for the rules.
struct Verdict {
    bool ok;
    std::string why;
};

bool has_vector_or_mask(const std::string& operands) {
    static const std::regex reg(R"(%(x|y|z)mm\d+|%k[0-7])");
    return std::regex_search(operands, reg);
}

const std::regex& gpr_destination() {
    // The last operand (AT&T: the destination) is a general register.
    static const std::regex r(R"(,%(r\w+|e\w+|[abcd]x|[abcd]l|[sd]il?|[sb]pl?)$)");
    return r;
}

std::vector<std::string> check(const Function& f, const std::set<std::string>& callable_externals,
                               std::set<unsigned long>& calls) {
    std::vector<std::string> faults;
    static const std::regex indexed(R"(\((%\w+)?,%\w+)");
    static const std::regex call_target(R"(^call\s+([0-9a-f]+) <([^>]+)>)");
    bool flags_from_vectors = false;  // what the last flag-writing instruction read
    for (const std::string& insn : f.instructions) {
        const auto space = insn.find_first_of(" \t");
        const std::string mnemonic = insn.substr(0, space);
        std::string operands = space == std::string::npos ? "" : insn.substr(insn.find_first_not_of(" \t", space));
        if (const auto hash = operands.find('#'); hash != std::string::npos) operands.erase(hash);
        while (!operands.empty() && operands.back() == ' ') operands.pop_back();
        const auto fault = [&](const char* why) { faults.push_back(f.name + ": " + why + ": " + insn); };
        if (mnemonic.find("gather") != std::string::npos || mnemonic.find("scatter") != std::string::npos)
            fault("gather or scatter");
        // lea computes an address without reading it; nops only pad.
        if (mnemonic != "lea" && insn.find("nop") == std::string::npos && std::regex_search(operands, indexed))
            fault("memory operand with an index register");
        const bool vector_source = has_vector_or_mask(operands);
        if (vector_source && std::regex_search(operands, gpr_destination()))
            fault("vector or mask register into a general register");
        if (mnemonic.rfind("vpextr", 0) == 0 || mnemonic.find("movmsk") != std::string::npos ||
            mnemonic.rfind("kortest", 0) == 0 || mnemonic.rfind("ktest", 0) == 0 ||
            mnemonic.rfind("vptest", 0) == 0 || mnemonic.rfind("vtest", 0) == 0 ||
            mnemonic.find("comis") != std::string::npos)
            fault("vector or mask contents into a general register or the flags");
        // General-register arithmetic writes the flags; vector instructions
        // do not (but for the ones refused above).
        static const std::set<std::string> flag_writers = {"cmp",  "cmpq", "cmpl", "test", "testq", "testl", "testb",
                                                           "sub",  "subq", "add",  "addq", "dec",   "decq",  "inc",
                                                           "incq", "and",  "andq", "or",   "xor",   "xorl",  "neg"};
        if (flag_writers.count(mnemonic) != 0) flags_from_vectors = vector_source;
        if (mnemonic.size() > 1 && mnemonic[0] == 'j' && mnemonic != "jmp" && mnemonic != "jmpq") {
            if (flags_from_vectors) fault("conditional jump on vector data");
        }
        if ((mnemonic == "jmp" || mnemonic == "jmpq" || mnemonic == "call" || mnemonic == "callq") &&
            operands.find('*') != std::string::npos)
            fault("indirect jump or call");
        std::smatch m;
        if (std::regex_search(insn, m, call_target)) {
            const std::string target = m[2];
            bool external = false;
            for (const std::string& e : callable_externals) external |= target.find(e) != std::string::npos;
            if (!external) calls.insert(std::stoul(m[1], nullptr, 16));
        }
    }
    return faults;
}

TEST(AvxInstructionStream, NoSecretIndexedAddressOrBranch) {
#if defined(SULTRA_INSTRUMENTED)
    GTEST_SKIP() << "sanitizer instrumentation adds its own loads and branches";
#else
    if (!GOST_28147_vector_force(GOST_28147_Vector_Path::avx512))
        GTEST_SKIP() << "no AVX-512 here (the check reads the code, but the build is what matters)";
    (void)GOST_28147_vector_force(GOST_28147_Vector_Path::automatic);
    const std::map<unsigned long, Function> functions = disassemble();
    if (functions.empty()) GTEST_SKIP() << "objdump is not available";
    // The wipes of the broadcast arrays (the C library's wipe or a memset).
    const std::set<std::string> callable_externals = {"explicit_bzero", "memset"};
    std::set<unsigned long> todo;
    for (const auto& [address, f] : functions)
        for (const char* entry : {"GOST_28147_avx512_encrypt", "GOST_28147_avx512_decrypt", "GOST_28147_avx512_gamma",
                                  "GOST_28147_avx512_mac", "GOST_28147_avx512_cfb_encrypt"})
            if (f.name.find(entry) != std::string::npos && f.name.find("_boxes") == std::string::npos) todo.insert(address);
    ASSERT_EQ(todo.size(), 5u) << "the AVX-512 entry points were not all found in the symbol table";
    std::set<unsigned long> done;
    std::vector<std::string> faults;
    std::size_t instructions = 0;
    while (!todo.empty()) {
        const unsigned long address = *todo.begin();
        todo.erase(todo.begin());
        if (!done.insert(address).second) continue;
        const auto it = functions.find(address);
        ASSERT_NE(it, functions.end()) << "call into the middle of a function at " << std::hex << address;
        std::set<unsigned long> calls;
        const std::vector<std::string> found = check(it->second, callable_externals, calls);
        faults.insert(faults.end(), found.begin(), found.end());
        instructions += it->second.instructions.size();
        for (const unsigned long c : calls)
            if (done.count(c) == 0) todo.insert(c);
    }
    EXPECT_GT(instructions, 1000u);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
#endif
}

// The rules catch what they are meant to: a table lookup with an index
// register, a gather, a branch on a vector compare, a move of a vector
// word into a general register.
TEST(AvxInstructionStream, RulesRefuseTheTablePathsPatterns) {
    const std::set<std::string> none;
    std::set<unsigned long> calls;
    const Function table{"lookup", {"mov    0x400(%rdi,%rax,4),%edx"}};
    const Function gather{"gather", {"vpgatherdd %zmm1,0x0(,%zmm0,4),%zmm2{%k1}"}};
    const Function branch{"branch", {"vpcmpeqd %zmm1,%zmm0,%k1", "kortestw %k1,%k1", "jne    10 <x>"}};
    const Function leak{"leak", {"vmovd  %xmm0,%eax"}};
    const Function fine{"fine", {"vpbroadcastd 0x4(%rsi),%zmm3", "vpermb %zmm4,%zmm7,%zmm7", "dec    %ecx",
                                 "jne    10 <x>", "vmovdqu64 0x40(%rdi),%zmm0"}};
    EXPECT_FALSE(check(table, none, calls).empty());
    EXPECT_FALSE(check(gather, none, calls).empty());
    EXPECT_FALSE(check(branch, none, calls).empty());
    EXPECT_FALSE(check(leak, none, calls).empty());
    EXPECT_TRUE(check(fine, none, calls).empty());
}

}  // namespace
