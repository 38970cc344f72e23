package com.nuvaro.security.gost.tool;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.channels.WritableByteChannel;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.InvalidPathException;
import java.nio.file.LinkOption;
import java.nio.file.NoSuchFileException;
import java.nio.file.OpenOption;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.nio.file.StandardOpenOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.FileAttribute;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ThreadLocalRandom;

/**
 * Where a command writes its result: standard output or a named file.
 *
 * <ul>
 * <li>A name that does not exist is created (mode 0600 for a private key);
 * a failed write removes it again.
 * <li>An existing regular file is replaced only with {@code --force}, and
 * then atomically: the data goes to a new file beside it (0600 for a private
 * key), which is renamed over it once complete, so a failed write leaves the
 * old file as it was.
 * <li>A FIFO or a character device is written through as the shell's
 * {@code >} does under {@code set -o noclobber}: opened for writing without
 * truncation, never deleted or replaced, with or without {@code --force}.
 * <li>A symbolic link (the name itself, not its directories), a directory,
 * a block device or a socket is refused.
 * </ul>
 *
 * <p>Every write goes through a direct buffer that is zeroed afterwards,
 * so the channel makes no copy of its own; a write that fails (a full
 * device, a closed pipe) is a {@link ToolException}.
 */
final class Output {

    private static final int S_IFMT = 0170000;
    private static final int S_IFIFO = 0010000;
    private static final int S_IFCHR = 0020000;

    private enum Kind { ABSENT, REGULAR, STREAM }

    /** What a name is, and the identity of the file it names (null when absent). */
    private record Target(Kind kind, Object key) {}

    private final String name;
    private final boolean force;
    private final boolean secret;

    /** {@code name} null or "-" means standard output. */
    Output(String name, boolean force, boolean secret) {
        this.name = name == null || name.equals("-") ? null : name;
        this.force = force;
        this.secret = secret;
    }

    /** Fails early, before any long work, when the name may not be written. */
    void check() throws ToolException {
        if (name != null) target(path());
    }

    void write(byte[] data, OutputStream stdout) throws ToolException {
        if (name == null) {
            standard(stdout, data);
            return;
        }
        Path path = path();
        Target target = target(path);
        switch (target.kind()) {
            case ABSENT:
                create(path, data);
                break;
            case REGULAR:
                replace(path, data);
                break;
            default:
                writeThrough(path, data, target.key());
        }
    }

    /** {@code data} to standard output, unbuffered; a file descriptor's channel is written directly. */
    static void standard(OutputStream out, byte[] data) throws ToolException {
        try {
            if (out instanceof FileOutputStream file) {
                // The channel of a FileOutputStream is not closed here: that would close the descriptor.
                writeAll(file.getChannel(), data);
            } else {
                out.write(data);
                out.flush();
            }
        } catch (IOException e) {
            throw new ToolException("standard output: " + reason(e));
        }
    }

    /** What {@code path} names, not following a link; refused unless it may be written. */
    private Target target(Path path) throws ToolException {
        BasicFileAttributes a;
        try {
            a = Files.readAttributes(path, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
        } catch (NoSuchFileException e) {
            return new Target(Kind.ABSENT, null);
        } catch (IOException e) {
            throw Main.ioFailure(name, e);
        }
        if (a.isSymbolicLink()) {
            throw new ToolException(what() + ": is a symbolic link; output does not follow links (name its target)");
        }
        if (a.isDirectory()) throw new ToolException(what() + ": is a directory");
        if (a.isRegularFile()) {
            if (!force) throw exists();
            return new Target(Kind.REGULAR, a.fileKey());
        }
        int type = mode(path) & S_IFMT;
        if (type == S_IFIFO || type == S_IFCHR) return new Target(Kind.STREAM, a.fileKey());
        throw new ToolException(what() + ": not a regular file, FIFO or character device");
    }

    private static int mode(Path path) {
        try {
            return (Integer) Files.getAttribute(path, "unix:mode", LinkOption.NOFOLLOW_LINKS);
        } catch (IOException | UnsupportedOperationException | IllegalArgumentException | ClassCastException e) {
            return 0;   // no POSIX file types here: refused as an unknown kind
        }
    }

    /** A new file at {@code path}, removed again if the write fails. */
    private void create(Path path, byte[] data) throws ToolException {
        try {
            writeNew(path, data);
        } catch (FileAlreadyExistsException e) {
            throw exists();
        } catch (IOException e) {
            throw Main.ioFailure(name, e);
        }
    }

    /** A new file beside {@code path}, renamed over it once complete. */
    private void replace(Path path, byte[] data) throws ToolException {
        Path temporary = null;
        try {
            for (int attempt = 0; temporary == null; attempt++) {
                Path candidate = path.resolveSibling(String.format(".kelvadsultra-%016x.tmp",
                        ThreadLocalRandom.current().nextLong()));
                try {
                    writeNew(candidate, data);
                    temporary = candidate;
                } catch (FileAlreadyExistsException e) {
                    if (attempt == 10) throw e;
                }
            }
            // Checked again just before the rename, which would replace whatever is there by then.
            if (target(path).kind() != Kind.REGULAR) throw new ToolException(what() + ": changed while being written");
            Files.move(temporary, path, StandardCopyOption.ATOMIC_MOVE);
            temporary = null;
        } catch (IOException e) {
            throw new ToolException(what() + ": cannot replace it: " + reason(e));
        } finally {
            if (temporary != null) deleteQuietly(temporary);
        }
    }

    /**
     * Writes into an existing FIFO or character device: no creation, no
     * truncation, no link followed, and the name must still be the same
     * object once it is open.
     */
    private void writeThrough(Path path, byte[] data, Object key) throws ToolException {
        Set<OpenOption> options = Set.of(StandardOpenOption.WRITE, LinkOption.NOFOLLOW_LINKS);
        try (FileChannel channel = FileChannel.open(path, options)) {
            BasicFileAttributes now = Files.readAttributes(path, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS);
            if (now.isRegularFile() || now.isSymbolicLink() || key == null || !Objects.equals(key, now.fileKey())) {
                throw new ToolException(what() + ": changed while being opened");
            }
            writeAll(channel, data);
        } catch (IOException e) {
            throw Main.ioFailure(name, e);
        }
    }

    /** Creates {@code path} (it must not exist), writes {@code data} and syncs it; removed on failure. */
    private void writeNew(Path path, byte[] data) throws IOException {
        Set<OpenOption> options = Set.of(StandardOpenOption.WRITE, StandardOpenOption.CREATE_NEW, LinkOption.NOFOLLOW_LINKS);
        boolean done = false;
        try (FileChannel channel = openNew(path, options)) {
            writeAll(channel, data);
            channel.force(true);
            done = true;
        } finally {
            if (!done) deleteQuietly(path);
        }
    }

    private FileChannel openNew(Path path, Set<OpenOption> options) throws IOException {
        if (secret) {
            FileAttribute<?> owner = PosixFilePermissions.asFileAttribute(PosixFilePermissions.fromString("rw-------"));
            try {
                return FileChannel.open(path, options, owner);
            } catch (UnsupportedOperationException notPosix) {
                // A file system without POSIX modes: the default mode is all there is.
            }
        }
        return FileChannel.open(path, options);
    }

    /** All of {@code data} through a direct buffer of its own, zeroed afterwards. */
    static void writeAll(WritableByteChannel channel, byte[] data) throws IOException {
        ByteBuffer buffer = ByteBuffer.allocateDirect(data.length);
        try {
            buffer.put(data).flip();
            while (buffer.hasRemaining()) channel.write(buffer);
        } finally {
            buffer.clear();
            while (buffer.hasRemaining()) buffer.put((byte) 0);
        }
    }

    private static void deleteQuietly(Path path) {
        try {
            Files.deleteIfExists(path);
        } catch (IOException ignored) {
            // Nothing more to do: the write has already failed.
        }
    }

    /** The cause of {@code e} without the file name, on one line. */
    static String reason(IOException e) {
        if (e instanceof NoSuchFileException) return "no such file";
        if (e instanceof java.nio.file.AccessDeniedException) return "permission denied";
        if (e instanceof FileSystemException f) {
            return f.getReason() == null ? e.getClass().getSimpleName() : Main.printable(f.getReason());
        }
        return Main.printable(e.getMessage() == null ? e.toString() : e.getMessage());
    }

    private ToolException exists() {
        return new ToolException(what() + ": exists; use --force to overwrite it");
    }

    private String what() {
        return Main.printable(name);
    }

    private Path path() throws ToolException {
        try {
            return Path.of(name);
        } catch (InvalidPathException e) {
            throw new ToolException(what() + ": not a valid file name");
        }
    }
}
