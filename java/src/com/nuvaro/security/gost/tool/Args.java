package com.nuvaro.security.gost.tool;

import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;

/**
 * A subcommand's arguments: {@code --name VALUE} or {@code --name=VALUE} for
 * the options that take a value, bare flags, and operands. {@code --} ends
 * the options; a lone {@code -} is an operand (standard input). A value or
 * operand the locale could not represent is refused: as a file name it
 * would open another file, or none.
 */
final class Args {

    private final String command;
    private final Map<String, String> values = new HashMap<>();
    private final Set<String> flags = new java.util.HashSet<>();
    private final List<String> operands = new ArrayList<>();

    private Args(String command) {
        this.command = command;
    }

    /** True when {@code --help} or {@code -h} is among the options, whatever else is wrong. */
    static boolean wantsHelp(String[] args, int from) {
        for (int i = from; i < args.length; i++) {
            if (args[i].equals("--")) return false;
            if (args[i].equals("--help") || args[i].equals("-h")) return true;
        }
        return false;
    }

    static Args parse(String command, String[] args, int from, Set<String> valued, Set<String> flagNames)
            throws ToolException {
        Args parsed = new Args(command);
        boolean options = true;
        for (int i = from; i < args.length; i++) {
            String arg = args[i];
            if (!options || arg.equals("-") || !arg.startsWith("-")) {
                parsed.operands.add(parsed.representable(arg));
                continue;
            }
            if (arg.equals("--")) {
                options = false;
                continue;
            }
            int eq = arg.indexOf('=');
            String name = eq < 0 ? arg : arg.substring(0, eq);
            if (valued.contains(name)) {
                String value;
                if (eq >= 0) {
                    value = arg.substring(eq + 1);
                } else if (i + 1 < args.length) {
                    value = args[++i];
                } else {
                    throw parsed.usage(name + " needs a value");
                }
                if (parsed.values.putIfAbsent(name, parsed.representable(value)) != null) {
                    throw parsed.usage(name + " given twice");
                }
            } else if (flagNames.contains(name) && eq < 0) {
                parsed.flags.add(name);
            } else {
                throw parsed.usage("unknown option " + arg);
            }
        }
        return parsed;
    }

    String value(String name) {
        return values.get(name);
    }

    String required(String name) throws ToolException {
        String value = values.get(name);
        if (value == null) throw usage("missing " + name);
        if (value.isEmpty()) throw usage(name + " needs a value");
        return value;
    }

    boolean flag(String name) {
        return flags.contains(name);
    }

    List<String> operands() {
        return operands;
    }

    /** The single operand the command takes. */
    String operand(String what) throws ToolException {
        if (operands.isEmpty()) throw usage("missing " + what);
        if (operands.size() > 1) throw usage("one " + what + " only, got " + operands.size());
        return operands.get(0);
    }

    void noOperands() throws ToolException {
        if (!operands.isEmpty()) throw usage("unexpected argument " + operands.get(0));
    }

    private String representable(String arg) throws ToolException {
        if (Main.representable(arg)) return arg;
        boolean utf8 = Main.NAMES.equals(StandardCharsets.UTF_8);
        throw new ToolException(command + ": " + Main.printable(arg) + ": this name has bytes that the locale's character set ("
                + Main.NAMES.name() + ") cannot represent, so no file can be opened or created by it; "
                + (utf8 ? "rename the file (its name is not valid UTF-8)"
                        : "run under a UTF-8 locale (LC_ALL=C.UTF-8, say) or rename the file"));
    }

    ToolException usage(String problem) {
        return new ToolException(command + ": " + problem + " (see kelvadsultra " + command + " --help)");
    }
}
