package com.nuvaro.security.gost.tool;

import java.io.IOException;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.channels.SeekableByteChannel;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Set;

/**
 * Where a command writes its result: standard output, or a file that must
 * not exist yet unless {@code --force} is given. Files holding a private key
 * are created with mode 0600; a forced write replaces such a file rather
 * than keep a laxer mode.
 */
final class Output {

    private final String name;
    private final boolean force;
    private final boolean secret;

    /** {@code name} null or "-" means standard output. */
    Output(String name, boolean force, boolean secret) {
        this.name = name == null || name.equals("-") ? null : name;
        this.force = force;
        this.secret = secret;
    }

    /** Fails early, before any long work, when the file exists and may not be replaced. */
    void check() throws ToolException {
        if (name == null) return;
        Path path = path();
        if (Files.isDirectory(path)) throw new ToolException(name + ": is a directory");
        if (!force && Files.exists(path, LinkOption.NOFOLLOW_LINKS)) {
            throw new ToolException(name + ": exists; use --force to overwrite it");
        }
    }

    void write(byte[] data, PrintStream out) throws ToolException {
        if (name == null) {
            out.write(data, 0, data.length);
            out.flush();
            if (out.checkError()) throw new ToolException("standard output: write failed");
            return;
        }
        check();
        Path path = path();
        try {
            if (force && secret) Files.deleteIfExists(path);
            Set<OpenOption> options = force && !secret
                    ? Set.of(StandardOpenOption.WRITE, StandardOpenOption.CREATE, StandardOpenOption.TRUNCATE_EXISTING)
                    : Set.of(StandardOpenOption.WRITE, StandardOpenOption.CREATE_NEW);
            boolean created = options.contains(StandardOpenOption.CREATE_NEW);
            try (SeekableByteChannel channel = open(path, options)) {
                ByteBuffer buffer = ByteBuffer.wrap(data);
                while (buffer.hasRemaining()) channel.write(buffer);
            } catch (IOException e) {
                if (created) Files.deleteIfExists(path);
                throw e;
            }
        } catch (FileAlreadyExistsException e) {
            throw new ToolException(name + ": exists; use --force to overwrite it");
        } catch (IOException e) {
            throw Main.ioFailure(name, e);
        }
    }

    private SeekableByteChannel open(Path path, Set<OpenOption> options) throws IOException {
        if (secret) {
            FileAttribute<?> owner = PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));
            try {
                return Files.newByteChannel(path, options, owner);
            } catch (UnsupportedOperationException notPosix) {
                // A file system without POSIX modes: the default mode is all there is.
            }
        }
        return Files.newByteChannel(path, options);
    }

    private Path path() throws ToolException {
        try {
            return Path.of(name);
        } catch (InvalidPathException e) {
            throw new ToolException(Main.printable(name) + ": not a valid file name");
        }
    }
}
