// Records a real Swing window, as javax.accessibility describes it, into the
// bridge simulator's fixture format (sim/bridge/FIXTURES.md).
//
// Usage: java RecordWindow OUTPUT.json
//
// Needs a display (Xvfb will do): the frame is really shown, since much of
// what accessibility reports (bounds, "showing", text geometry) exists only
// for a realized window.

import java.awt.Color;
import java.awt.Dimension;
import java.awt.FocusTraversalPolicy;
import java.awt.FlowLayout;
import java.awt.GridLayout;
import java.awt.IllegalComponentStateException;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.event.InputEvent;
import java.awt.event.KeyEvent;
import java.io.FileOutputStream;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Locale;
import java.util.Map;

import javax.accessibility.Accessible;
import javax.accessibility.AccessibleAction;
import javax.accessibility.AccessibleComponent;
import javax.accessibility.AccessibleContext;
import javax.accessibility.AccessibleExtendedComponent;
import javax.accessibility.AccessibleExtendedTable;
import javax.accessibility.AccessibleIcon;
import javax.accessibility.AccessibleKeyBinding;
import javax.accessibility.AccessibleRelation;
import javax.accessibility.AccessibleRelationSet;
import javax.accessibility.AccessibleSelection;
import javax.accessibility.AccessibleState;
import javax.accessibility.AccessibleStateSet;
import javax.accessibility.AccessibleTable;
import javax.accessibility.AccessibleText;
import javax.accessibility.AccessibleValue;
import javax.swing.BorderFactory;
import javax.swing.BoxLayout;
import javax.swing.ImageIcon;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JSlider;
import javax.swing.JTable;
import javax.swing.JTextArea;
import javax.swing.JTree;
import javax.swing.KeyStroke;
import javax.swing.ListSelectionModel;
import javax.swing.SwingUtilities;
import javax.swing.text.AttributeSet;
import javax.swing.text.StyleConstants;
import javax.swing.tree.DefaultMutableTreeNode;

public final class RecordWindow {
    static final String TITLE = "Halvane Recorded Window";

    // Depth of the walk: far beyond this window, a guard against a
    // component that lists itself among its descendants.
    static final int MAX_DEPTH = 64;
    // Table cells recorded per table, so that a large model cannot blow up
    // the fixture; the window's own table is far smaller.
    static final int MAX_CELLS = 400;

    private final Map<AccessibleContext, String> ids = new IdentityHashMap<>();
    // Children as the first walk met them: lists, tables and trees hand out
    // a new context object for an item at every request, so the objects
    // are kept rather than asked for again.
    private final Map<AccessibleContext, List<AccessibleContext>> childLists = new IdentityHashMap<>();
    private final StringBuilder out = new StringBuilder();

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: java RecordWindow OUTPUT.json");
            System.exit(2);
        }
        final JFrame[] frame = new JFrame[1];
        SwingUtilities.invokeAndWait(() -> frame[0] = buildWindow());
        // Let the window be realized and laid out before it is read.
        Thread.sleep(700);
        final String[] json = new String[1];
        SwingUtilities.invokeAndWait(() -> json[0] = new RecordWindow().record(frame[0]));
        try (Writer writer = new OutputStreamWriter(new FileOutputStream(args[0]), StandardCharsets.UTF_8)) {
            writer.write(json[0]);
        }
        System.out.println("recorded " + args[0]);
        System.exit(0);
    }

    // A representative window: menu bar, buttons, check box, slider, a text
    // area with several sentences, a table with a header and a selected row,
    // a list with a selection and a tree.
    static JFrame buildWindow() {
        JFrame frame = new JFrame(TITLE);
        frame.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);

        JMenuBar menuBar = new JMenuBar();
        JMenu file = new JMenu("File");
        file.setMnemonic(KeyEvent.VK_F);
        JMenuItem open = new JMenuItem("Open");
        open.setAccelerator(KeyStroke.getKeyStroke(KeyEvent.VK_O, InputEvent.CTRL_DOWN_MASK));
        file.add(open);
        JMenuItem save = new JMenuItem("Save");
        save.setAccelerator(KeyStroke.getKeyStroke(KeyEvent.VK_S, InputEvent.CTRL_DOWN_MASK));
        file.add(save);
        file.addSeparator();
        file.add(new JMenuItem("Exit"));
        menuBar.add(file);
        JMenu edit = new JMenu("Edit");
        edit.add(new JMenuItem("Copy"));
        menuBar.add(edit);
        frame.setJMenuBar(menuBar);

        JPanel content = new JPanel();
        content.setLayout(new BoxLayout(content, BoxLayout.Y_AXIS));

        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.LEFT));
        JButton ok = new JButton("OK");
        ok.setMnemonic(KeyEvent.VK_O);
        ok.getAccessibleContext().setAccessibleDescription("Accepts the settings");
        buttons.add(ok);
        JButton cancel = new JButton("Cancel", new ImageIcon(new java.awt.image.BufferedImage(16, 16,
                java.awt.image.BufferedImage.TYPE_INT_ARGB), "Cancel icon"));
        buttons.add(cancel);
        JCheckBox remember = new JCheckBox("Remember settings", true);
        buttons.add(remember);
        content.add(buttons);

        JSlider volume = new JSlider(0, 100, 40);
        volume.getAccessibleContext().setAccessibleName("Volume");
        content.add(volume);

        JLabel notesLabel = new JLabel("Notes:");
        JTextArea notes = new JTextArea(
                "The quick brown fox jumps over the lazy dog. It was not amused!\n"
                        + "Is this the second line? Yes, it is.\n"
                        + "A third line ends here.",
                4, 40);
        notes.setCaretPosition(4);
        notes.select(4, 9);
        notesLabel.setLabelFor(notes);
        JPanel notesPanel = new JPanel(new FlowLayout(FlowLayout.LEFT));
        notesPanel.add(notesLabel);
        notesPanel.add(new JScrollPane(notes));
        content.add(notesPanel);

        String[] columns = {"Planet", "Moons", "Ringed"};
        Object[][] rows = {
            {"Mercury", "0", "no"}, {"Earth", "1", "no"}, {"Jupiter", "95", "yes"}, {"Saturn", "146", "yes"},
        };
        JTable table = new JTable(rows, columns);
        table.getAccessibleContext().setAccessibleName("Planets");
        table.setSelectionMode(ListSelectionModel.SINGLE_SELECTION);
        table.setRowSelectionInterval(1, 1);
        JScrollPane tableScroll = new JScrollPane(table);
        tableScroll.setPreferredSize(new Dimension(360, 100));
        content.add(tableScroll);

        JPanel lower = new JPanel(new GridLayout(1, 2));
        JList<String> list = new JList<>(new String[] {"Red", "Green", "Blue", "Yellow"});
        list.getAccessibleContext().setAccessibleName("Colours");
        list.setSelectedIndex(2);
        lower.add(new JScrollPane(list));
        DefaultMutableTreeNode root = new DefaultMutableTreeNode("Library");
        DefaultMutableTreeNode fiction = new DefaultMutableTreeNode("Fiction");
        fiction.add(new DefaultMutableTreeNode("Novels"));
        fiction.add(new DefaultMutableTreeNode("Short stories"));
        root.add(fiction);
        root.add(new DefaultMutableTreeNode("Reference"));
        JTree tree = new JTree(root);
        tree.expandRow(1);
        tree.getAccessibleContext().setAccessibleName("Library tree");
        lower.add(new JScrollPane(tree));
        lower.setBorder(BorderFactory.createEmptyBorder(4, 4, 4, 4));
        content.add(lower);

        frame.setContentPane(content);
        frame.setSize(520, 560);
        frame.setLocation(40, 40);
        frame.setVisible(true);
        return frame;
    }

    String record(JFrame frame) {
        return recordWindows(List.of(frame));
    }

    // Several windows into one fixture, in the order given; ids are unique
    // across them.
    String recordWindows(List<? extends java.awt.Window> windows) {
        out.append("{\n");
        out.append("  \"comment\": \"Recorded by sim/recorder from a Swing window through javax.accessibility.\",\n");
        out.append("  \"version\": {\"vm\": ").append(quote(System.getProperty("java.version", "")))
                .append("},\n");
        out.append("  \"windows\": [");
        for (int w = 0; w < windows.size(); w++) {
            java.awt.Window window = windows.get(w);
            AccessibleContext root = window.getAccessibleContext();
            assignIds(root, 0);
            written.put(root, Boolean.TRUE);
            Rectangle bounds = window.getBounds();
            String title = window instanceof java.awt.Frame ? ((java.awt.Frame) window).getTitle()
                    : window instanceof java.awt.Dialog ? ((java.awt.Dialog) window).getTitle() : "";
            String windowClass = window instanceof java.awt.Dialog ? "SunAwtDialog" : "SunAwtFrame";
            out.append(w > 0 ? "," : "").append("\n    {\"class\": ").append(quote(windowClass))
                    .append(", \"title\": ").append(quote(title))
                    .append(", \"bounds\": [").append(bounds.x).append(", ").append(bounds.y).append(", ")
                    .append(bounds.width).append(", ").append(bounds.height).append("], \"vm\": 1,\n");
            // Where the content starts inside the window: 0 all round where
            // no window manager decorated it (Xvfb).
            java.awt.Insets insets = window.getInsets();
            out.append("     \"insets\": [").append(insets.top).append(", ").append(insets.left).append(", ")
                    .append(insets.bottom).append(", ").append(insets.right).append("],\n");
            out.append("     \"root\": ");
            writeComponent(root, 0, 5, true);
            out.append(",\n     \"focus\": [");
            List<String> order = focusOrder(window);
            for (int i = 0; i < order.size(); i++)
                out.append(i == 0 ? "" : ", ").append(quote(order.get(i)));
            out.append("]}");
        }
        out.append("\n  ]\n}\n");
        return out.toString();
    }

    // The components that Tab visits, in the frame's focus traversal order
    // from the one that gets the focus first: the window's focus list, whose
    // first entry is focused when the window opens.
    List<String> focusOrder(java.awt.Window frame) {
        List<String> order = new ArrayList<>();
        FocusTraversalPolicy policy = frame.getFocusTraversalPolicy();
        java.awt.Component first = policy.getDefaultComponent(frame);
        java.awt.Component c = first;
        for (int i = 0; c != null && i < MAX_CELLS; i++) {
            if (c instanceof Accessible) {
                String id = ids.get(((Accessible) c).getAccessibleContext());
                if (id != null && !order.contains(id))
                    order.add(id);
            }
            try {
                c = policy.getComponentAfter(frame, c);
            } catch (IllegalArgumentException nestedCycle) {
                // An internal frame is a focus cycle of its own: Tab stays
                // inside it, and the window's list ends here.
                break;
            }
            if (c == first)
                break;
        }
        if (order.isEmpty())
            order.add(ids.get(frame.getAccessibleContext()));
        return order;
    }

    // Every context of the tree gets an id first, so that relations,
    // selections and parents can point at components defined anywhere.
    void assignIds(AccessibleContext context, int depth) {
        if (context == null || ids.containsKey(context) || depth > MAX_DEPTH)
            return;
        ids.put(context, "c" + (ids.size() + 1));
        List<AccessibleContext> children = new ArrayList<>();
        int count = context.getAccessibleChildrenCount();
        for (int i = 0; i < count; i++) {
            Accessible child = context.getAccessibleChild(i);
            children.add(child == null ? null : child.getAccessibleContext());
        }
        childLists.put(context, children);
        for (AccessibleContext child : children)
            assignIds(child, depth + 1);
    }

    void writeComponent(AccessibleContext c, int depth, int indent, boolean withId) {
        String pad = " ".repeat(indent + 2);
        out.append("{");
        boolean first = true;
        if (withId)
            first = field(first, pad, "id", quote(ids.get(c)));
        first = field(first, pad, "name", quote(c.getAccessibleName()));
        if (c.getAccessibleDescription() != null)
            first = field(first, pad, "description", quote(c.getAccessibleDescription()));
        if (c.getAccessibleRole() != null) {
            first = field(first, pad, "role", quote(c.getAccessibleRole().toDisplayString()));
            first = field(first, pad, "roleEnUS", quote(c.getAccessibleRole().toDisplayString(Locale.US)));
        }
        AccessibleStateSet states = c.getAccessibleStateSet();
        if (states != null) {
            first = field(first, pad, "states", quote(stateList(states, null)));
            first = field(first, pad, "statesEnUS", quote(stateList(states, Locale.US)));
        }
        first = field(first, pad, "indexInParent", Integer.toString(c.getAccessibleIndexInParent()));
        int[] bounds = screenBounds(c);
        if (bounds != null)
            first = field(first, pad, "bounds",
                    "[" + bounds[0] + ", " + bounds[1] + ", " + bounds[2] + ", " + bounds[3] + "]");

        first = writeKeyBindings(c, first, pad);
        first = writeIcons(c, first, pad);
        first = writeActions(c, first, pad);
        first = writeRelations(c, first, pad);
        first = writeSelection(c, first, pad);
        first = writeValue(c, first, pad);
        first = writeTable(c, first, pad);
        first = writeText(c, first, pad);

        if (withId) {
            List<AccessibleContext> children = childLists.get(c);
            int count = children == null ? 0 : children.size();
            if (count > 0 && depth < MAX_DEPTH) {
                first = field(first, pad, "children", "");
                out.append("[");
                for (int i = 0; i < count; i++) {
                    if (i > 0)
                        out.append(",");
                    out.append("\n").append(pad).append("  ");
                    AccessibleContext childContext = children.get(i);
                    if (childContext == null)
                        out.append("{\"null\": true}");
                    else if (definedHere(childContext))
                        writeComponent(childContext, depth + 1, indent + 4, true);
                    else
                        out.append("{\"ref\": ").append(quote(ids.get(childContext))).append("}");
                }
                out.append("]");
            }
        }
        out.append("}");
    }

    // A child is written in place the first time the walk meets it; any
    // later mention (a component listed twice) is a reference.
    private final Map<AccessibleContext, Boolean> written = new IdentityHashMap<>();

    boolean definedHere(AccessibleContext child) {
        if (!ids.containsKey(child) || written.containsKey(child))
            return false;
        written.put(child, Boolean.TRUE);
        return true;
    }

    boolean field(boolean first, String pad, String key, String value) {
        out.append(first ? "" : ",").append("\n").append(pad).append(quote(key)).append(": ").append(value);
        return false;
    }

    static String stateList(AccessibleStateSet states, Locale locale) {
        StringBuilder text = new StringBuilder();
        for (AccessibleState state : states.toArray()) {
            if (text.length() > 0)
                text.append(",");
            text.append(locale == null ? state.toDisplayString() : state.toDisplayString(locale));
        }
        return text.toString();
    }

    static int[] screenBounds(AccessibleContext c) {
        AccessibleComponent component = c.getAccessibleComponent();
        if (component == null)
            return null;
        try {
            Point location = component.getLocationOnScreen();
            Dimension size = component.getSize();
            if (location == null || size == null)
                return null;
            return new int[] {location.x, location.y, size.width, size.height};
        } catch (IllegalComponentStateException notShowing) {
            return null;
        } catch (RuntimeException noBounds) {
            // A tree node under a collapsed parent has no bounds, and some
            // of Swing's item contexts throw rather than say so.
            return null;
        }
    }

    // A reference to `target`: its id when the walk knows it, else the
    // component itself, written in place without children.
    void writeRef(AccessibleContext target, int indent) {
        if (target == null)
            out.append("{\"null\": true}");
        else if (ids.containsKey(target))
            out.append(quote(ids.get(target)));
        else
            writeComponent(target, MAX_DEPTH, indent, false);
    }

    boolean writeKeyBindings(AccessibleContext c, boolean first, String pad) {
        AccessibleComponent component = c.getAccessibleComponent();
        if (!(component instanceof AccessibleExtendedComponent))
            return first;
        AccessibleKeyBinding bindings = ((AccessibleExtendedComponent) component).getAccessibleKeyBinding();
        if (bindings == null || bindings.getAccessibleKeyBindingCount() <= 0)
            return first;
        StringBuilder list = new StringBuilder("[");
        for (int i = 0; i < bindings.getAccessibleKeyBindingCount(); i++) {
            Object binding = bindings.getAccessibleKeyBinding(i);
            if (!(binding instanceof KeyStroke))
                continue;
            KeyStroke stroke = (KeyStroke) binding;
            int character = stroke.getKeyChar() != KeyEvent.CHAR_UNDEFINED ? stroke.getKeyChar() : stroke.getKeyCode();
            if (list.length() > 1)
                list.append(", ");
            list.append("{\"character\": ").append(character & 0xFFFF).append(", \"modifiers\": ")
                    .append(stroke.getModifiers()).append("}");
        }
        list.append("]");
        return list.length() > 2 ? field(first, pad, "keyBindings", list.toString()) : first;
    }

    boolean writeIcons(AccessibleContext c, boolean first, String pad) {
        AccessibleIcon[] icons = c.getAccessibleIcon();
        if (icons == null || icons.length == 0)
            return first;
        StringBuilder list = new StringBuilder("[");
        for (AccessibleIcon icon : icons) {
            if (list.length() > 1)
                list.append(", ");
            list.append("{\"description\": ").append(quote(icon.getAccessibleIconDescription()))
                    .append(", \"height\": ").append(icon.getAccessibleIconHeight()).append(", \"width\": ")
                    .append(icon.getAccessibleIconWidth()).append("}");
        }
        return field(first, pad, "icons", list.append("]").toString());
    }

    boolean writeActions(AccessibleContext c, boolean first, String pad) {
        AccessibleAction action = c.getAccessibleAction();
        if (action == null || action.getAccessibleActionCount() <= 0)
            return first;
        StringBuilder list = new StringBuilder("[");
        for (int i = 0; i < action.getAccessibleActionCount(); i++) {
            if (i > 0)
                list.append(", ");
            list.append(quote(action.getAccessibleActionDescription(i)));
        }
        return field(first, pad, "actions", list.append("]").toString());
    }

    boolean writeRelations(AccessibleContext c, boolean first, String pad) {
        AccessibleRelationSet relations = c.getAccessibleRelationSet();
        if (relations == null || relations.size() == 0)
            return first;
        first = field(first, pad, "relations", "[");
        boolean firstRelation = true;
        for (AccessibleRelation relation : relations.toArray()) {
            out.append(firstRelation ? "" : ", ").append("{\"key\": ").append(quote(relation.getKey()))
                    .append(", \"targets\": [");
            firstRelation = false;
            Object[] targets = relation.getTarget();
            for (int i = 0; targets != null && i < targets.length; i++) {
                if (i > 0)
                    out.append(", ");
                writeRef(targets[i] instanceof Accessible ? ((Accessible) targets[i]).getAccessibleContext() : null,
                        pad.length() + 4);
            }
            out.append("]}");
        }
        out.append("]");
        return first;
    }

    boolean writeSelection(AccessibleContext c, boolean first, String pad) {
        AccessibleSelection selection = c.getAccessibleSelection();
        if (selection == null)
            return first;
        first = field(first, pad, "selectedChildren", "[");
        for (int i = 0; i < selection.getAccessibleSelectionCount(); i++) {
            if (i > 0)
                out.append(", ");
            Accessible selected = selection.getAccessibleSelection(i);
            writeRef(selected == null ? null : selected.getAccessibleContext(), pad.length() + 4);
        }
        out.append("]");
        return field(first, pad, "selectionFlag", "1");
    }

    boolean writeValue(AccessibleContext c, boolean first, String pad) {
        AccessibleValue value = c.getAccessibleValue();
        if (value == null)
            return first;
        StringBuilder object = new StringBuilder("{");
        appendNumber(object, "current", value.getCurrentAccessibleValue());
        appendNumber(object, "maximum", value.getMaximumAccessibleValue());
        appendNumber(object, "minimum", value.getMinimumAccessibleValue());
        return field(first, pad, "value", object.append("}").toString());
    }

    static void appendNumber(StringBuilder object, String key, Number number) {
        if (number == null)
            return;
        if (object.length() > 1)
            object.append(", ");
        object.append(quote(key)).append(": ").append(quote(number.toString()));
    }

    boolean writeTable(AccessibleContext c, boolean first, String pad) {
        AccessibleTable table = c.getAccessibleTable();
        if (table == null)
            return first;
        first = field(first, pad, "table", "");
        writeTableBody(table, pad, true);
        return first;
    }

    void writeTableBody(AccessibleTable table, String pad, boolean withHeader) {
        int rows = table.getAccessibleRowCount();
        int columns = table.getAccessibleColumnCount();
        out.append("{\"rows\": ").append(rows).append(", \"columns\": ").append(columns).append(", \"cells\": [");
        int cells = 0;
        for (int r = 0; r < rows && cells < MAX_CELLS; r++) {
            out.append(r > 0 ? ", " : "").append("[");
            for (int col = 0; col < columns && cells < MAX_CELLS; col++, cells++) {
                if (col > 0)
                    out.append(", ");
                Accessible cell = table.getAccessibleAt(r, col);
                AccessibleContext cellContext = cell == null ? null : cell.getAccessibleContext();
                out.append("{");
                if (cellContext != null) {
                    out.append("\"name\": ").append(quote(cellContext.getAccessibleName()));
                    if (cellContext.getAccessibleRole() != null)
                        out.append(", \"role\": ").append(quote(cellContext.getAccessibleRole().toDisplayString()))
                                .append(", \"roleEnUS\": ")
                                .append(quote(cellContext.getAccessibleRole().toDisplayString(Locale.US)))
                                .append(", ");
                    else
                        out.append(", ");
                }
                int index = table instanceof AccessibleExtendedTable
                        ? ((AccessibleExtendedTable) table).getAccessibleIndex(r, col)
                        : r * columns + col;
                out.append("\"index\": ").append(index).append(", \"rowExtent\": ")
                        .append(table.getAccessibleRowExtentAt(r, col)).append(", \"columnExtent\": ")
                        .append(table.getAccessibleColumnExtentAt(r, col)).append(", \"selected\": ")
                        .append(table.isAccessibleSelected(r, col) ? 1 : 0).append("}");
            }
            out.append("]");
        }
        out.append("]");
        if (withHeader) {
            AccessibleTable header = table.getAccessibleColumnHeader();
            if (header != null) {
                out.append(",\n").append(pad).append("  \"columnHeader\": ");
                writeTableBody(header, pad, false);
            }
            int[] selected = table.getSelectedAccessibleRows();
            StringBuilder list = new StringBuilder();
            for (int i = 0; selected != null && i < selected.length; i++)
                list.append(i > 0 ? ", " : "").append(selected[i]);
            out.append(",\n").append(pad).append("  \"rowSelections\": [").append(list).append("]");
        }
        out.append("}");
    }

    boolean writeText(AccessibleContext c, boolean first, String pad) {
        AccessibleText text = c.getAccessibleText();
        if (text == null)
            return first;
        int count = text.getCharCount();
        StringBuilder content = new StringBuilder();
        for (int i = 0; i < count; i++) {
            String letter = text.getAtIndex(AccessibleText.CHARACTER, i);
            content.append(letter != null ? letter : "");
        }
        int caret = text.getCaretPosition();
        StringBuilder object = new StringBuilder("{");
        object.append("\"content\": ").append(quote(content.toString()));
        object.append(", \"caret\": ").append(caret);
        object.append(", \"selection\": {\"start\": ").append(text.getSelectionStart()).append(", \"end\": ")
                .append(text.getSelectionEnd()).append(", \"text\": ").append(quote(text.getSelectedText()))
                .append("}");
        Rectangle firstCharacter = count > 0 ? text.getCharacterBounds(0) : null;
        if (firstCharacter != null && firstCharacter.width > 0 && firstCharacter.height > 0)
            object.append(", \"charWidth\": ").append(firstCharacter.width).append(", \"lineHeight\": ")
                    .append(firstCharacter.height);
        AttributeSet attributes = count > 0 ? text.getCharacterAttribute(Math.max(0, Math.min(caret, count - 1))) : null;
        if (attributes != null) {
            object.append(", \"attributes\": {");
            object.append("\"bold\": ").append(StyleConstants.isBold(attributes) ? 1 : 0);
            object.append(", \"italic\": ").append(StyleConstants.isItalic(attributes) ? 1 : 0);
            object.append(", \"underline\": ").append(StyleConstants.isUnderline(attributes) ? 1 : 0);
            object.append(", \"strikethrough\": ").append(StyleConstants.isStrikeThrough(attributes) ? 1 : 0);
            object.append(", \"superscript\": ").append(StyleConstants.isSuperscript(attributes) ? 1 : 0);
            object.append(", \"subscript\": ").append(StyleConstants.isSubscript(attributes) ? 1 : 0);
            object.append(", \"background\": ").append(quote(colorText(StyleConstants.getBackground(attributes))));
            object.append(", \"foreground\": ").append(quote(colorText(StyleConstants.getForeground(attributes))));
            object.append(", \"fontFamily\": ").append(quote(StyleConstants.getFontFamily(attributes)));
            object.append(", \"fontSize\": ").append(StyleConstants.getFontSize(attributes));
            object.append(", \"firstLineIndent\": ").append(StyleConstants.getFirstLineIndent(attributes));
            object.append(", \"leftIndent\": ").append(StyleConstants.getLeftIndent(attributes));
            object.append(", \"rightIndent\": ").append(StyleConstants.getRightIndent(attributes));
            object.append(", \"lineSpacing\": ").append(StyleConstants.getLineSpacing(attributes));
            object.append(", \"spaceAbove\": ").append(StyleConstants.getSpaceAbove(attributes));
            object.append(", \"spaceBelow\": ").append(StyleConstants.getSpaceBelow(attributes));
            object.append("}");
        }
        object.append("}");
        return field(first, pad, "text", object.toString());
    }

    static String colorText(Color color) {
        return color == null ? "" : color.getRed() + "," + color.getGreen() + "," + color.getBlue();
    }

    // JSON string; everything outside printable ASCII as \\u escapes, so the
    // file reads the same in any editor's code page.
    static String quote(String text) {
        if (text == null)
            text = "";
        StringBuilder quoted = new StringBuilder("\"");
        for (int i = 0; i < text.length(); i++) {
            char ch = text.charAt(i);
            if (ch == '"' || ch == '\\')
                quoted.append('\\').append(ch);
            else if (ch == '\n')
                quoted.append("\\n");
            else if (ch < 0x20 || ch > 0x7E)
                quoted.append(String.format("\\u%04x", (int) ch));
            else
                quoted.append(ch);
        }
        return quoted.append('"').toString();
    }
}
