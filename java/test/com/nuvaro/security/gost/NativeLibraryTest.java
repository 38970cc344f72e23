package com.nuvaro.security.gost;

import static org.junit.jupiter.api.Assertions.*;

import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

class NativeLibraryTest {

    @Test
    void extractionMakesAPrivateDirectoryAndFile(@TempDir Path base) throws IOException {
        byte[] content = {1, 2, 3, 4, 5};
        Path file = NativeLibrary.extract(new ByteArrayInputStream(content), base);
        try {
            assertEquals(base, file.getParent().getParent());
            assertEquals("rwx------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file.getParent())));
            assertEquals("rw-------", PosixFilePermissions.toString(Files.getPosixFilePermissions(file)));
            assertArrayEquals(content, Files.readAllBytes(file));
            // A second extraction never reuses the first one's directory.
            Path second = NativeLibrary.extract(new ByteArrayInputStream(content), base);
            assertNotEquals(file.getParent(), second.getParent());
            Files.delete(second);
            Files.delete(second.getParent());
        } finally {
            Files.deleteIfExists(file);
            Files.deleteIfExists(file.getParent());
        }
    }
}
