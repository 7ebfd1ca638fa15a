// Reads every rewrite row that switch_test left, before and after, with Java's
// own Properties.load, and checks what a Java virtual machine would see:
// after an enable the Tessel and the magnifier are on, after a disable both
// keys are gone, and every other property is the same as before.
//
// A virtual machine keeps what the load read before it threw (a malformed
// unicode escape ends the load at that line), so a load here records each
// property as it is read, in order, and keeps going with what it had.
// A row's kind is "enable" or "disable" (the file was rewritten), or that
// with "-left" (the file could not be written and was left as it is: Java
// must already read the wanted state from it) or "-refused" (left as well,
// with a failure: Java must not read the wanted state from it).
// Usage: java PropertiesRoundTrip ROWS_FOLDER
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Properties;

public class PropertiesRoundTrip {
    static final String BRIDGE_KEY = "assistive_technologies";
    static final String BRIDGE_CLASS = "com.vesper.java.accessibility.Tessel";
    static final String MAGNIFIER_KEY = "screen_magnifier_present";

    // The properties as a virtual machine holds them, and the sequence of
    // every other key and value in the order the load put them.
    static class Loaded extends Properties {
        final List<String> others = new ArrayList<>();
        boolean cut;    // the load threw part way

        @Override
        public synchronized Object put(Object key, Object value) {
            if (!BRIDGE_KEY.equals(key) && !MAGNIFIER_KEY.equals(key))
                others.add(key + "=" + value);
            return super.put(key, value);
        }
    }

    // No file reads as no properties, as it does for a starting virtual machine.
    static Loaded load(Path file) throws IOException {
        Loaded properties = new Loaded();
        if (Files.exists(file)) {
            try (InputStream in = Files.newInputStream(file)) {
                properties.load(in);
            } catch (IllegalArgumentException e) {
                properties.cut = true;
            }
        }
        return properties;
    }

    static boolean readsEnabled(Properties p) {
        return BRIDGE_CLASS.equals(p.getProperty(BRIDGE_KEY)) && "true".equals(p.getProperty(MAGNIFIER_KEY));
    }

    static boolean readsDisabled(Properties p) {
        return !p.containsKey(BRIDGE_KEY) && !p.containsKey(MAGNIFIER_KEY);
    }

    static String managed(Properties p) {
        return BRIDGE_KEY + "=" + p.getProperty(BRIDGE_KEY) + ", " + MAGNIFIER_KEY + "=" + p.getProperty(MAGNIFIER_KEY);
    }

    // Empty when the row holds, else what is wrong.
    static String check(Path dir, String id, String kind) throws IOException {
        Loaded before = load(dir.resolve(id + ".before"));
        Loaded after = load(dir.resolve(id + ".after"));
        boolean enable = kind.startsWith("enable");
        boolean wanted = enable ? readsEnabled(after) : readsDisabled(after);
        if (kind.endsWith("-left") || kind.endsWith("-refused")) {
            boolean left = kind.endsWith("-left");
            if (wanted != left)
                return (left ? "said done, but Java reads " : "said not done, but Java reads it as wanted: ")
                        + managed(after);
            return "";
        }
        if (!wanted)
            return (enable ? "not enabled: " : "still set: ") + managed(after);
        // An enable reads every other property exactly as before. A disable
        // may let Java read on past a managed line that stopped it.
        boolean same = enable || !before.cut ? after.others.equals(before.others)
                                             : after.others.subList(0, Math.min(after.others.size(),
                                                       before.others.size())).equals(before.others);
        if (!same)
            return "other properties changed: before " + before.others + (before.cut ? " (cut)" : "") + ", after "
                    + after.others + (after.cut ? " (cut)" : "");
        return "";
    }

    public static void main(String[] args) throws IOException {
        Path dir = Paths.get(args[0]);
        List<String> rows = Files.readAllLines(dir.resolve("rows.txt"), StandardCharsets.UTF_8);
        int failures = 0;
        for (String row : rows) {
            String[] fields = row.split("\t", 3);
            String problem = check(dir, fields[0], fields[1]);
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
