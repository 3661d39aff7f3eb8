// The yardstick of the window benchmark: the least a GTK 3 program does to show a window with a line
// of text. With --exit it ends before opening the display: what loading the toolkit's libraries alone
// costs a run.
#include <gtk/gtk.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--exit") == 0) return 0;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tessik Freshen");
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("A newer version is available."));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
