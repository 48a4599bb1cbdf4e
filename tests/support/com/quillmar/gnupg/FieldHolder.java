package com.quillmar.gnupg;

/** Fields for the native tests of the field setters. */
public class FieldHolder {
    public String text = "old";
    public int number = 7;
    public boolean flag;
}
