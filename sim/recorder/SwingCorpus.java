// Lays out stock Swing windows and records them, as javax.accessibility
// describes them, into two bridge simulator fixtures:
//
//   CLEAN.json    well-built windows of every standard component, the JDK's
//                 file and color choosers and an option pane: a check must
//                 find nothing to fix there;
//   PLANTED.json  the same kinds of window with real defects planted, each
//                 one a finding the check must give.
//
// Usage: java SwingCorpus CLEAN.json PLANTED.json (a display is needed;
// Xvfb will do). Built and run with RecordWindow.java by record-corpus.sh.

import java.awt.BorderLayout;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.FlowLayout;
import java.awt.Graphics;
import java.awt.GridLayout;
import java.awt.Window;
import java.awt.event.KeyEvent;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStreamWriter;
import java.io.Writer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

import javax.accessibility.Accessible;
import javax.accessibility.AccessibleContext;
import javax.swing.ButtonGroup;
import javax.swing.DefaultListModel;
import javax.swing.Icon;
import javax.swing.ImageIcon;
import javax.swing.JButton;
import javax.swing.JCheckBox;
import javax.swing.JColorChooser;
import javax.swing.JComboBox;
import javax.swing.JComponent;
import javax.swing.JDesktopPane;
import javax.swing.JDialog;
import javax.swing.JFileChooser;
import javax.swing.JFrame;
import javax.swing.JInternalFrame;
import javax.swing.JLabel;
import javax.swing.JList;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JOptionPane;
import javax.swing.JPanel;
import javax.swing.JPasswordField;
import javax.swing.JProgressBar;
import javax.swing.JRadioButton;
import javax.swing.JScrollPane;
import javax.swing.JSlider;
import javax.swing.JSpinner;
import javax.swing.JSplitPane;
import javax.swing.JTabbedPane;
import javax.swing.JTable;
import javax.swing.JTextArea;
import javax.swing.JTextField;
import javax.swing.JToggleButton;
import javax.swing.JToolBar;
import javax.swing.JTree;
import javax.swing.SpinnerNumberModel;
import javax.swing.SwingUtilities;
import javax.swing.UIManager;
import javax.swing.plaf.metal.MetalLookAndFeel;
import javax.swing.table.DefaultTableModel;
import javax.swing.tree.DefaultMutableTreeNode;

public final class SwingCorpus {
    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: java SwingCorpus CLEAN.json PLANTED.json");
            System.exit(2);
        }
        Locale.setDefault(Locale.US);
        UIManager.setLookAndFeel(new MetalLookAndFeel());
        File folder = Files.createTempDirectory("corpus").toFile();
        for (String name : new String[] {"budget.ods", "letter.txt", "photo.png"})
            new File(folder, name).createNewFile();
        record(args[0], () -> cleanWindows(folder));
        record(args[1], SwingCorpus::plantedWindows);
        for (File file : folder.listFiles())
            file.delete();
        folder.delete();
        System.exit(0);
    }

    interface Builder {
        List<Window> build();
    }

    static void record(String path, Builder builder) throws Exception {
        final List<List<Window>> windows = new ArrayList<>();
        SwingUtilities.invokeAndWait(() -> windows.add(builder.build()));
        // Realized and laid out before they are read: every window showing
        // (ten seconds at most on a loaded machine), then time for layout
        // and the events it causes.
        for (int waited = 0; waited < 10000; waited += 100) {
            final boolean[] showing = {true};
            SwingUtilities.invokeAndWait(() -> {
                for (Window window : windows.get(0))
                    showing[0] &= window.isShowing();
            });
            if (showing[0])
                break;
            Thread.sleep(100);
        }
        Thread.sleep(1500);
        SwingUtilities.invokeAndWait(() -> {});
        final String[] json = new String[1];
        SwingUtilities.invokeAndWait(() -> json[0] = new RecordWindow().recordWindows(windows.get(0)));
        try (Writer writer = new OutputStreamWriter(new FileOutputStream(path), StandardCharsets.UTF_8)) {
            writer.write(json[0]);
        }
        SwingUtilities.invokeAndWait(() -> {
            for (Window window : windows.get(0))
                window.dispose();
        });
        System.out.println("recorded " + path);
    }

    static Icon squareIcon(Color color) {
        BufferedImage image = new BufferedImage(16, 16, BufferedImage.TYPE_INT_ARGB);
        Graphics g = image.getGraphics();
        g.setColor(color);
        g.fillRect(2, 2, 12, 12);
        g.dispose();
        return new ImageIcon(image);
    }

    // An icon-only button named as Swing recommends: the accessible name,
    // and the same text as its tool tip.
    static JButton iconButton(String name, Color color) {
        JButton button = new JButton(squareIcon(color));
        button.getAccessibleContext().setAccessibleName(name);
        button.setToolTipText(name);
        return button;
    }

    static JLabel labelFor(String text, JComponent target) {
        JLabel label = new JLabel(text);
        label.setLabelFor(target);
        return label;
    }

    static void show(Window window, int x, int y, int width, int height, List<Window> into) {
        window.setBounds(x, y, width, height);
        window.setVisible(true);
        into.add(window);
    }

    static JScrollPane named(JComponent view, String name) {
        view.getAccessibleContext().setAccessibleName(name);
        return new JScrollPane(view);
    }

    // ---- well-built windows -------------------------------------------

    static List<Window> cleanWindows(File folder) {
        List<Window> windows = new ArrayList<>();
        show(orderForm(), 20, 20, 560, 520, windows);
        show(projectBrowser(), 600, 20, 640, 460, windows);
        show(workspace(), 20, 560, 560, 400, windows);
        show(settings(), 600, 500, 520, 380, windows);

        JOptionPane pane = new JOptionPane("Save the changes to \"letter.txt\" before closing?",
                JOptionPane.QUESTION_MESSAGE, JOptionPane.YES_NO_CANCEL_OPTION);
        JDialog question = pane.createDialog(null, "Save Changes");
        question.setModal(false);
        question.setLocation(200, 200);
        question.setVisible(true);
        windows.add(question);

        JFileChooser chooser = new JFileChooser(folder);
        JDialog open = new JDialog((JFrame) null, "Open File", false);
        open.add(chooser);
        show(open, 100, 100, 560, 400, windows);

        JColorChooser colors = new JColorChooser(Color.ORANGE);
        JDialog pick = JColorChooser.createDialog(null, "Pick a Colour", false, colors, null, null);
        pick.setLocation(140, 140);
        pick.setVisible(true);
        windows.add(pick);
        return windows;
    }

    static JMenuBar menuBar(String... menus) {
        JMenuBar bar = new JMenuBar();
        for (String menu : menus) {
            JMenu m = new JMenu(menu);
            m.setMnemonic(menu.charAt(0));
            m.add(new JMenuItem("New"));
            m.add(new JMenuItem("Open..."));
            m.addSeparator();
            m.add(new JMenuItem("Close"));
            bar.add(m);
        }
        return bar;
    }

    // Labels linked to their fields, a group of radio buttons, a named
    // progress bar, icon buttons named.
    static JFrame orderForm() {
        JFrame frame = new JFrame("Order Form");
        frame.setJMenuBar(menuBar("File", "Edit"));
        JPanel fields = new JPanel(new GridLayout(0, 2, 6, 6));
        JTextField customer = new JTextField("Ada Lovelace", 20);
        fields.add(labelFor("Customer:", customer));
        fields.add(customer);
        JPasswordField password = new JPasswordField(12);
        fields.add(labelFor("Password:", password));
        fields.add(password);
        JComboBox<String> country = new JComboBox<>(new String[] {"Austria", "Denmark", "Japan"});
        fields.add(labelFor("Country:", country));
        fields.add(country);
        JSpinner quantity = new JSpinner(new SpinnerNumberModel(1, 1, 99, 1));
        fields.add(labelFor("Quantity:", quantity));
        fields.add(quantity);
        JSlider priority = new JSlider(0, 10, 5);
        fields.add(labelFor("Priority:", priority));
        fields.add(priority);
        JProgressBar stock = new JProgressBar(0, 100);
        stock.setValue(60);
        fields.add(labelFor("In stock:", stock));
        fields.add(stock);

        JPanel delivery = new JPanel(new FlowLayout(FlowLayout.LEFT));
        ButtonGroup group = new ButtonGroup();
        for (String text : new String[] {"Standard", "Express"}) {
            JRadioButton radio = new JRadioButton(text, text.equals("Standard"));
            group.add(radio);
            delivery.add(radio);
        }
        delivery.add(new JCheckBox("Gift wrap"));
        JToggleButton urgent = new JToggleButton("Urgent");
        delivery.add(urgent);

        JTextArea notes = new JTextArea("Leave at the door.", 3, 30);
        JPanel notesPanel = new JPanel(new BorderLayout());
        notesPanel.add(labelFor("Notes:", notes), BorderLayout.NORTH);
        notesPanel.add(new JScrollPane(notes), BorderLayout.CENTER);

        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
        buttons.add(iconButton("Help", Color.BLUE));
        JButton ok = new JButton("OK");
        ok.setMnemonic(KeyEvent.VK_O);
        buttons.add(ok);
        buttons.add(new JButton("Cancel"));

        JPanel content = new JPanel(new BorderLayout(6, 6));
        JPanel top = new JPanel(new BorderLayout());
        top.add(fields, BorderLayout.NORTH);
        top.add(delivery, BorderLayout.SOUTH);
        content.add(top, BorderLayout.NORTH);
        content.add(notesPanel, BorderLayout.CENTER);
        content.add(buttons, BorderLayout.SOUTH);
        frame.setContentPane(content);
        return frame;
    }

    static JTree projectTree() {
        DefaultMutableTreeNode root = new DefaultMutableTreeNode("Projects");
        DefaultMutableTreeNode site = new DefaultMutableTreeNode("Web site");
        site.add(new DefaultMutableTreeNode("index.html"));
        site.add(new DefaultMutableTreeNode("style.css"));
        root.add(site);
        DefaultMutableTreeNode app = new DefaultMutableTreeNode("App");
        app.add(new DefaultMutableTreeNode("src"));
        app.add(new DefaultMutableTreeNode("tests"));
        root.add(app);
        root.add(new DefaultMutableTreeNode("Notes"));
        JTree tree = new JTree(root);
        tree.expandRow(1);
        return tree;
    }

    static JTable filesTable() {
        DefaultTableModel model = new DefaultTableModel(new Object[] {"File", "Size", "Shared"}, 0) {
            @Override
            public Class<?> getColumnClass(int column) {
                return column == 2 ? Boolean.class : String.class;
            }
        };
        model.addRow(new Object[] {"index.html", "4 KB", Boolean.TRUE});
        model.addRow(new Object[] {"style.css", "2 KB", Boolean.TRUE});
        model.addRow(new Object[] {"logo.png", "2 KB", Boolean.FALSE});
        JTable table = new JTable(model);
        table.setRowSelectionInterval(0, 0);
        return table;
    }

    // A tree, tabs holding a table, a list and a text area, a tool bar of
    // icon buttons.
    static JFrame projectBrowser() {
        JFrame frame = new JFrame("Project Browser");
        frame.setJMenuBar(menuBar("Project", "View"));
        JToolBar tools = new JToolBar("Tools");
        tools.add(iconButton("Home", Color.GREEN));
        tools.add(iconButton("Refresh", Color.CYAN));
        tools.add(iconButton("Delete", Color.RED));

        JTabbedPane tabs = new JTabbedPane();
        tabs.addTab("Files", named(filesTable(), "Files"));
        DefaultListModel<String> tasks = new DefaultListModel<>();
        for (String task : new String[] {"Review", "Publish", "Review"})
            tasks.addElement(task);
        JList<String> list = new JList<>(tasks);
        list.setSelectedIndex(1);
        tabs.addTab("Tasks", named(list, "Tasks"));
        tabs.addTab("Log", named(new JTextArea("Build started.\nBuild finished.", 5, 30), "Log"));

        JSplitPane split = new JSplitPane(JSplitPane.HORIZONTAL_SPLIT, named(projectTree(), "Projects"), tabs);
        split.setDividerLocation(200);
        JPanel content = new JPanel(new BorderLayout());
        content.add(tools, BorderLayout.NORTH);
        content.add(split, BorderLayout.CENTER);
        frame.setContentPane(content);
        return frame;
    }

    // A desktop pane with two internal frames.
    static JFrame workspace() {
        JFrame frame = new JFrame("Workspace");
        JDesktopPane desktop = new JDesktopPane();
        JInternalFrame editor = new JInternalFrame("Editor", true, true, true, true);
        JTextField title = new JTextField("Chapter one", 20);
        JPanel editorPanel = new JPanel(new FlowLayout(FlowLayout.LEFT));
        editorPanel.add(labelFor("Title:", title));
        editorPanel.add(title);
        editorPanel.add(new JButton("Apply"));
        editor.setContentPane(editorPanel);
        editor.setBounds(10, 10, 320, 140);
        editor.setVisible(true);
        desktop.add(editor);
        JInternalFrame preview = new JInternalFrame("Preview", true, false, false, false);
        preview.setContentPane(new JLabel("Chapter one"));
        preview.setBounds(200, 170, 260, 120);
        preview.setVisible(true);
        desktop.add(preview);
        frame.setContentPane(desktop);
        return frame;
    }

    // German and Japanese texts, tabs, a combo box and a spinner.
    static JFrame settings() {
        JFrame frame = new JFrame("Einstellungen \u8a2d\u5b9a");
        JTabbedPane tabs = new JTabbedPane();
        JPanel general = new JPanel(new GridLayout(0, 2, 6, 6));
        JComboBox<String> language = new JComboBox<>(new String[] {"Deutsch", "\u65e5\u672c\u8a9e"});
        general.add(labelFor("Sprache / \u8a00\u8a9e:", language));
        general.add(language);
        JTextField folder = new JTextField("C:\\Benutzer\\J\u00fcrgen", 20);
        general.add(labelFor("Ordner f\u00fcr \u00dcbersetzungen:", folder));
        general.add(folder);
        JSpinner size = new JSpinner(new SpinnerNumberModel(12, 6, 72, 1));
        general.add(labelFor("Schriftgr\u00f6\u00dfe:", size));
        general.add(size);
        general.add(new JCheckBox("Automatisch speichern", true));
        general.add(new JCheckBox("\u81ea\u52d5\u4fdd\u5b58"));
        tabs.addTab("Allgemein", general);
        JPanel advanced = new JPanel(new FlowLayout(FlowLayout.LEFT));
        advanced.add(new JCheckBox("Protokoll schreiben"));
        tabs.addTab("Erweitert \u8a73\u7d30", advanced);
        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
        buttons.add(new JButton("\u00dcbernehmen"));
        buttons.add(new JButton("Abbrechen"));
        JPanel content = new JPanel(new BorderLayout());
        content.add(tabs, BorderLayout.CENTER);
        content.add(buttons, BorderLayout.SOUTH);
        frame.setContentPane(content);
        return frame;
    }

    // ---- the same kinds of window with defects planted ---------------

    // A custom widget that paints itself and takes the focus, but never
    // says what it is: its accessible context keeps the generic role.
    static final class Dial extends JComponent implements Accessible {
        Dial() {
            setFocusable(true);
            setPreferredSize(new Dimension(40, 40));
        }

        @Override
        protected void paintComponent(Graphics g) {
            g.drawOval(2, 2, 36, 36);
        }

        @Override
        public AccessibleContext getAccessibleContext() {
            if (accessibleContext == null)
                accessibleContext = new AccessibleJComponent() {};
            accessibleContext.setAccessibleName("Volume dial");
            return accessibleContext;
        }
    }

    static List<Window> plantedWindows() {
        List<Window> windows = new ArrayList<>();
        show(plantedForm(), 20, 20, 600, 560, windows);
        show(plantedBrowser(), 640, 20, 600, 480, windows);
        return windows;
    }

    static JFrame plantedForm() {
        JFrame frame = new JFrame("Planted Form");
        JPanel fields = new JPanel(new GridLayout(0, 2, 6, 6));
        // A label beside its field, never linked.
        fields.add(new JLabel("City:"));
        JTextField city = new JTextField(16);
        fields.add(city);
        // A field with only a tool tip.
        fields.add(new JLabel(""));
        JTextField postcode = new JTextField(8);
        postcode.setToolTipText("Postcode");
        fields.add(postcode);
        // A label linked to the wrong field: "Street:" names the phone
        // field, the street field stays unnamed.
        JTextField street = new JTextField(16);
        JTextField phone = new JTextField(12);
        fields.add(labelFor("Street:", phone));
        fields.add(street);
        fields.add(new JLabel("Phone:"));
        fields.add(phone);
        // An unlabelled spinner and slider.
        fields.add(new JLabel("Copies"));
        fields.add(new JSpinner(new SpinnerNumberModel(1, 1, 9, 1)));
        fields.add(new JLabel("Zoom"));
        fields.add(new JSlider(0, 10, 3));
        // A check box whose caption is a separate label.
        fields.add(new JLabel("Subscribe"));
        fields.add(new JCheckBox());

        JPanel choices = new JPanel(new FlowLayout(FlowLayout.LEFT));
        // Radio buttons outside a button group.
        choices.add(new JRadioButton("Small"));
        choices.add(new JRadioButton("Large"));
        // Two sibling buttons of the same name.
        choices.add(new JButton("Add"));
        choices.add(new JButton("Add"));
        // The custom widget.
        choices.add(new Dial());

        JTextArea comments = new JTextArea(3, 30);
        JScrollPane commentsScroll = new JScrollPane(comments);
        JPanel commentsPanel = new JPanel(new BorderLayout());
        // A label linked to the scroll pane rather than the text inside.
        commentsPanel.add(labelFor("Comments:", commentsScroll), BorderLayout.NORTH);
        commentsPanel.add(commentsScroll, BorderLayout.CENTER);

        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
        // An unlinked status icon, an icon-only button without a name, a
        // close button named "X".
        buttons.add(new JLabel(squareIcon(Color.ORANGE)));
        buttons.add(new JButton(squareIcon(Color.BLUE)));
        buttons.add(new JButton("X"));

        JPanel content = new JPanel(new BorderLayout(6, 6));
        JPanel top = new JPanel(new BorderLayout());
        top.add(fields, BorderLayout.NORTH);
        top.add(choices, BorderLayout.SOUTH);
        content.add(top, BorderLayout.NORTH);
        content.add(commentsPanel, BorderLayout.CENTER);
        content.add(buttons, BorderLayout.SOUTH);
        frame.setContentPane(content);
        return frame;
    }

    static JFrame plantedBrowser() {
        JFrame frame = new JFrame("Planted Browser");
        JToolBar tools = new JToolBar("Tools");
        // A tool bar button that cannot take the focus.
        JButton print = new JButton("Print");
        print.setFocusable(false);
        tools.add(print);

        JTabbedPane tabs = new JTabbedPane();
        // An unnamed table; an icon-only tab; two tabs of the same title;
        // an unnamed list in a tab that is not selected.
        tabs.addTab("Files", new JScrollPane(filesTable()));
        tabs.addTab(null, squareIcon(Color.MAGENTA), new JPanel());
        tabs.addTab("Notes", new JPanel());
        tabs.addTab("Notes", new JScrollPane(new JList<>(new String[] {"First", "Second"})));

        JSplitPane split = new JSplitPane(JSplitPane.HORIZONTAL_SPLIT, new JScrollPane(projectTree()), tabs);
        split.setDividerLocation(200);
        JPanel content = new JPanel(new BorderLayout());
        content.add(tools, BorderLayout.NORTH);
        content.add(split, BorderLayout.CENTER);
        frame.setContentPane(content);
        return frame;
    }
}
