// Reads every rewrite row that switch_test left, before and after, with Java's
// own Properties.load, and checks what a Java virtual machine would see:
// after an enable the Tessel and the magnifier are on, after a disable both
// keys are gone, and every other property is the same as before.
// Usage: java PropertiesRoundTrip ROWS_FOLDER
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import java.util.Properties;

public class PropertiesRoundTrip {
    static final String BRIDGE_KEY = "assistive_technologies";
    static final String BRIDGE_CLASS = "com.vesper.java.accessibility.Tessel";
    static final String MAGNIFIER_KEY = "screen_magnifier_present";

    // No file reads as no properties, as it does for a starting virtual machine.
    static Properties load(Path file) throws IOException {
        Properties properties = new Properties();
        if (Files.exists(file)) {
            try (InputStream in = Files.newInputStream(file)) {
                properties.load(in);
            }
        }
        return properties;
    }

    static Properties withoutManagedKeys(Properties properties) {
        Properties rest = new Properties();
        rest.putAll(properties);
        rest.remove(BRIDGE_KEY);
        rest.remove(MAGNIFIER_KEY);
        return rest;
    }

    // Empty when the row holds, else what is wrong.
    static String check(Path dir, String id, boolean enable) throws IOException {
        Properties before;
        Properties after;
        try {
            before = load(dir.resolve(id + ".before"));
            after = load(dir.resolve(id + ".after"));
        } catch (IllegalArgumentException e) {
            return "Java cannot load it: " + e.getMessage();
        }
        if (enable) {
            if (!BRIDGE_CLASS.equals(after.getProperty(BRIDGE_KEY)))
                return BRIDGE_KEY + " is " + after.getProperty(BRIDGE_KEY);
            if (!"true".equals(after.getProperty(MAGNIFIER_KEY)))
                return MAGNIFIER_KEY + " is " + after.getProperty(MAGNIFIER_KEY);
        } else {
            if (after.containsKey(BRIDGE_KEY) || after.containsKey(MAGNIFIER_KEY))
                return "still set: " + BRIDGE_KEY + "=" + after.getProperty(BRIDGE_KEY) + ", " + MAGNIFIER_KEY + "="
                        + after.getProperty(MAGNIFIER_KEY);
        }
        Properties restBefore = withoutManagedKeys(before);
        Properties restAfter = withoutManagedKeys(after);
        if (!restBefore.equals(restAfter))
            return "other properties changed: before " + restBefore + ", after " + restAfter;
        return "";
    }

    public static void main(String[] args) throws IOException {
        Path dir = Paths.get(args[0]);
        List<String> rows = Files.readAllLines(dir.resolve("rows.txt"), StandardCharsets.UTF_8);
        int failures = 0;
        for (String row : rows) {
            String[] fields = row.split("\t", 3);
            String problem = check(dir, fields[0], fields[1].equals("enable"));
            if (!problem.isEmpty()) {
                System.out.println("row " + fields[0] + " (" + fields[1] + ", " + fields[2] + "): " + problem);
                failures++;
            }
        }
        System.out.println(rows.size() + " rows read back by Java, " + failures + " wrong");
        if (rows.isEmpty() || failures > 0)
            System.exit(1);
    }
}
